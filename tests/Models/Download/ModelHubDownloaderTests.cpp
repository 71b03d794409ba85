#include "Cleanup/ModelCache/ModelCacheHealth.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Base/Sha256.hpp"
#include "Core/Net/URLError.hpp"
#include "Models/Cache/ModelCacheError.hpp"
#include "Models/Cache/ModelDownloadRecord.hpp"
#include "Models/Cache/ModelFolder.hpp"
#include "Models/Cache/ModelFolderVerifier.hpp"
#include "Models/Download/FileDownload.hpp"
#include "Models/Download/ModelDownloadError.hpp"
#include "Models/Download/ModelHubDownloader.hpp"
#include "Models/Download/ModelHubListing.hpp"
#include "Models/Manager/RewriteModelManager.hpp"
#include "tests/Models/Fakes/FakeModelHub.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Net/TransportCalls.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using testsupport::awaitOn;
using testsupport::eventually;
using testsupport::FakeModelHub;
using testsupport::LoopbackHTTPServer;

constexpr const char* kRepo = "mlx-community/Qwen3-0.6B-4bit";

std::vector<FakeModelHub::File> modelFiles() {
    return {{"config.json", R"({"model_type":"qwen3"})"},
            {"tokenizer.json", R"({"version":"1.0","model":{}})"},
            {"model.safetensors", std::string(1'000'000, 'w'), true},
            {"README.md", "# not needed"},
            {".gitattributes", "*.safetensors filter=lfs"},
            {"../escape.json", "{}"}};
}

std::vector<std::string> folderNames(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) {
        return names;
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs downloads for real against a fake hub on a TLS loopback server. The loop is made first,
// so that the downloader's network thread stops before the loop it posts to goes.
class Download : public ::testing::Test {
protected:
    testsupport::TempDirectory temp{"orlune-model-download"};
    ModelCacheLayout layout{temp.path() / "models"};
    fs::path folder = layout.root() / kRepo;
    RunLoopExecutor loop;

    std::mutex progressMutex;
    std::vector<double> progress;

    std::shared_ptr<ModelHubDownloader> downloader(const FakeModelHub& hub) {
        return std::make_shared<ModelHubDownloader>(layout, hub.configuration());
    }
    ModelRepositoryDownloading::Progress recorder() {
        return [this](double f) {
            const std::lock_guard lock(progressMutex);
            progress.push_back(f);
        };
    }
    // The description of the error the download fails with; empty when it succeeds.
    template <class Error>
    std::string failure(const std::shared_ptr<ModelHubDownloader>& d, std::string repo = kRepo) {
        try {
            awaitOn(loop, d->download(std::move(repo), recorder()));
        } catch (const Error& e) {
            return e.what();
        }
        ADD_FAILURE() << "the download did not fail as expected";
        return {};
    }
};

TEST_F(Download, PutsTheListedModelFilesInPlaceWithTheirDigests) {
    FakeModelHub hub(modelFiles());
    const auto d = downloader(hub);
    awaitOn(loop, d->download(kRepo, recorder()));

    EXPECT_EQ(folderNames(folder),
              (std::vector<std::string>{".orlune-download.json", "config.json", "model.safetensors",
                                        "tokenizer.json"}));
    EXPECT_EQ(RewriteModelManager::cacheHealth(layout, kRepo), ModelCacheHealth::healthy);
    const auto opened = ModelFolder::open(layout, kRepo);
    const auto record = ModelDownloadRecord::read(*opened);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->repoID, kRepo);
    EXPECT_EQ(record->revision, FakeModelHub::commit);
    const auto files = modelFiles();
    EXPECT_EQ(record->files,
              (std::vector<ModelDownloadRecord::File>{
                  {"config.json", std::ssize(files[0].bytes), sha256Hex(files[0].bytes), false},
                  {"tokenizer.json", std::ssize(files[1].bytes), sha256Hex(files[1].bytes), false},
                  {"model.safetensors", 1'000'000, sha256Hex(files[2].bytes), true}}));
    EXPECT_NO_THROW(ModelFolderVerifier::verify(*opened, kRepo));

    // Files are fetched at the listed commit; large ones through the redirect.
    const auto asked = hub.requests();
    EXPECT_EQ(asked.front(), "/api/models/mlx-community/Qwen3-0.6B-4bit/revision/main");
    EXPECT_NE(std::find(asked.begin(), asked.end(), "/cdn/model.safetensors"), asked.end());
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                            [](const std::string& p) {
                                return p.find("README") != std::string::npos ||
                                       p.find("gitattributes") != std::string::npos ||
                                       p.find("escape") != std::string::npos;
                            }),
              0);
    EXPECT_FALSE(fs::exists(temp.path() / "escape.json"));

    const std::lock_guard lock(progressMutex);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress.size(), 3u);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(Download, RefusesAFileThatDoesNotMatchTheListedDigest) {
    auto files = modelFiles();
    files[2].listedSha256 = sha256Hex("something else");
    FakeModelHub hub(files);
    const std::string text = failure<ModelDownloadError>(downloader(hub));
    EXPECT_EQ(text, "The downloaded file model.safetensors does not match the digest the model "
                    "hub reported (hash mismatch).");
    // Nothing of it stays, and the folder is not trusted.
    EXPECT_EQ(folderNames(folder), (std::vector<std::string>{"config.json", "tokenizer.json"}));
    EXPECT_NE(RewriteModelManager::cacheHealth(layout, kRepo), ModelCacheHealth::healthy);
}

TEST_F(Download, RefusesAFileOfAnotherSizeThanListed) {
    for (const std::int64_t listed : {999'999, 1'000'001}) {
        fs::remove_all(layout.root());
        auto files = modelFiles();
        files[2].listedSize = listed;
        files[2].lfs = false;
        FakeModelHub hub(files);
        EXPECT_EQ(failure<ModelDownloadError>(downloader(hub)),
                  "The downloaded file model.safetensors does not have the size the model hub "
                  "reported.")
            << listed;
        EXPECT_FALSE(fs::exists(folder / "model.safetensors"));
        EXPECT_FALSE(fs::exists(folder / "model.safetensors.part"));
    }
}

// Sizes come from the hub: one above the largest model file, or several whose sum would overflow
// the progress count, are refused before anything is fetched or a folder made.
TEST_F(Download, RefusesListedSizesNoModelFileHasBeforeFetching) {
    const std::int64_t huge = std::int64_t{1} << 62;
    struct Case {
        const char* name;
        std::vector<std::optional<std::int64_t>> sizes;
    };
    const std::vector<Case> cases = {
        {"aboveTheCap", {std::nullopt, std::nullopt, FileDownload::largestFileBytes + 1}},
        {"sumOverflows", {huge, huge, huge}},
        {"largest", {std::nullopt, std::nullopt, std::numeric_limits<std::int64_t>::max()}},
    };
    for (const Case& c : cases) {
        auto files = modelFiles();
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            files[i].listedSize = c.sizes[i];
            files[i].lfs = false;
        }
        FakeModelHub hub(files);
        EXPECT_EQ(failure<ModelDownloadError>(downloader(hub)),
                  "The model hub's list of files could not be read.")
            << c.name;
        EXPECT_EQ(hub.requests().size(), 1u) << c.name;
        EXPECT_FALSE(fs::exists(folder)) << c.name;
    }
}

TEST_F(Download, FollowsRedirectsOnlyToHttps) {
    std::atomic<int> plainHits{0};
    LoopbackHTTPServer plain([&](httplib::Server& s) {
        s.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
            ++plainHits;
            res.set_content(std::string(1'000'000, 'w'), "application/octet-stream");
        });
    });
    FakeModelHub hub(modelFiles());
    hub.intercept = [&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/cdn/model.safetensors") {
            res.status = 307;
            res.set_header("Location", plain.url("/model.safetensors"));
            return true;
        }
        return false;
    };
    EXPECT_EQ(failure<ModelDownloadError>(downloader(hub)),
              "The model download was redirected to an address that is not secure (https).");
    EXPECT_EQ(plainHits.load(), 0);
    EXPECT_FALSE(fs::exists(folder / "model.safetensors"));
}

TEST_F(Download, GivesUpOnEndlessRedirects) {
    FakeModelHub hub(modelFiles());
    hub.intercept = [](const httplib::Request& req, httplib::Response& res) {
        if (req.path.starts_with("/cdn/")) {
            res.status = 302;
            res.set_header("Location", req.path);
            return true;
        }
        return false;
    };
    EXPECT_EQ(failure<ModelDownloadError>(downloader(hub)),
              "The model download was redirected too many times.");
}

TEST_F(Download, SendsNothingForAnIdOutsideTheCatalogue) {
    FakeModelHub hub(modelFiles(), "someone/model");
    const auto d = downloader(hub);
    for (const std::string repo : {"someone/model", "../models", "mlx-community/../../x"}) {
        EXPECT_EQ(failure<ModelCacheError>(d, repo),
                  "This model is not in the catalogue of rewrite models.");
    }
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_FALSE(fs::exists(layout.root()));
}

TEST_F(Download, ReportsTheHubsRefusalAndAnUnreadableList) {
    FakeModelHub missing(modelFiles(), "mlx-community/gemma-3-1b-it-4bit");
    EXPECT_EQ(failure<ModelDownloadError>(downloader(missing)),
              "The model hub answered with HTTP status 404.");

    FakeModelHub garbled(modelFiles());
    garbled.intercept = [](const httplib::Request& req, httplib::Response& res) {
        if (req.path.starts_with("/api/")) {
            res.set_content(R"({"sha":"main","siblings":[]})", "application/json");
            return true;
        }
        return false;
    };
    EXPECT_EQ(failure<ModelDownloadError>(downloader(garbled)),
              "The model hub's list of files could not be read.");

    FakeModelHub empty(std::vector<FakeModelHub::File>{{"README.md", "# nothing"}});
    EXPECT_EQ(failure<ModelDownloadError>(downloader(empty)),
              "The model hub lists no model files for this model.");
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Download, CancellingLeavesNoPartFile) {
    FakeModelHub hub(modelFiles());
    hub.stallingFile = "model.safetensors";
    const auto d = downloader(hub);
    Handle<void> handle = spawn(loop, d->download(kRepo, recorder()));
    std::jthread canceller([&] {
        eventually([&] { return hub.stalled.load(); });
        handle.cancel();
    });
    loop.runUntil([&] { return handle.done(); });
    EXPECT_THROW(handle.get(), Cancelled);
    // Gone by the time the download ends, not some time later.
    EXPECT_EQ(folderNames(folder), (std::vector<std::string>{"config.json", "tokenizer.json"}));
    EXPECT_TRUE(eventually([&] { return hub.clientGone.load(); }));
}

TEST_F(Download, ALaterDownloadReplacesAnUnfinishedOne) {
    FakeModelHub hub(modelFiles());
    fs::create_directories(folder);
    { std::ofstream(folder / "model.safetensors.part") << "left by a crash"; }
    { std::ofstream(folder / ModelDownloadRecord::fileName) << "{}"; }
    awaitOn(loop, downloader(hub)->download(kRepo, recorder()));
    EXPECT_FALSE(fs::exists(folder / "model.safetensors.part"));
    EXPECT_NO_THROW(ModelFolderVerifier::verify(*ModelFolder::open(layout, kRepo), kRepo));
}

TEST(ModelHubDownloader, TakesOnlyAnHttpsOrigin) {
    const ModelCacheLayout layout("/nowhere");
    for (const std::string endpoint :
         {"http://huggingface.co", "https://huggingface.co/models", "https://u:p@example.org",
          "https://example.org/?q", "ftp://example.org", "not a url"}) {
        ModelHubDownloader::Configuration c;
        c.endpoint = endpoint;
        EXPECT_THROW(ModelHubDownloader(layout, c), std::invalid_argument) << endpoint;
    }
    ModelHubDownloader::Configuration trailing;
    trailing.endpoint = "https://huggingface.co/";
    EXPECT_NO_THROW(ModelHubDownloader(layout, trailing));
}

TEST(ModelHubListing, ChoosesPlainModelFileNames) {
    const auto listing = ModelHubListing::parse(
        R"({"sha":"0123456789abcdef0123456789abcdef01234567","siblings":[)"
        R"({"rfilename":"config.json","size":10},)"
        R"({"rfilename":"model-00001-of-00002.safetensors","size":5,)"
        R"("lfs":{"sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","size":7}},)"
        R"({"rfilename":"tokenizer.model"},{"rfilename":"chat_template.jinja"},)"
        R"({"rfilename":"merges.txt"},{"rfilename":"README.md"},{"rfilename":"sub/x.json"},)"
        R"({"rfilename":".hidden.json"},{"rfilename":"config.json"},{"rfilename":"a b.json"}]})");
    std::vector<std::string> names;
    for (const auto& file : listing.modelFiles()) {
        names.push_back(file.name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"config.json", "model-00001-of-00002.safetensors",
                                        "tokenizer.model", "chat_template.jinja", "merges.txt"}));
    EXPECT_EQ(listing.files[1].size, 7);
    EXPECT_EQ(listing.files[2].size, std::nullopt);

    for (
        const std::string_view bad :
        {"[]", R"({"siblings":[]})", R"({"sha":"ABC","siblings":[]})",
         R"({"sha":"0123456789abcdef0123456789abcdef01234567"})",
         R"({"sha":"0123456789abcdef0123456789abcdef01234567","siblings":[{"size":1}]})",
         R"({"sha":"0123456789abcdef0123456789abcdef01234567","siblings":[{"rfilename":"a.json","size":-1}]})",
         R"({"sha":"0123456789abcdef0123456789abcdef01234567","siblings":[{"rfilename":"a.json","size":18446744073709551615}]})",
         R"({"sha":"0123456789abcdef0123456789abcdef01234567","siblings":[{"rfilename":"a.json","size":1e30}]})",
         R"({"sha":"0123456789abcdef0123456789abcdef01234567","siblings":[{"rfilename":"a.json","lfs":{"sha256":"x"}}]})"}) {
        EXPECT_THROW(ModelHubListing::parse(bad), ModelDownloadError) << bad;
    }
}

} // namespace
} // namespace orlune
