#include "Cleanup/ModelCache/ModelCacheHealth.hpp"
#include "Cleanup/RewriteModels/RewriteModel.hpp"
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
#include "Models/Download/RewriteModelExport.hpp"
#include "Models/Manager/RewriteModelManager.hpp"
#include "tests/Models/Fakes/FakeModelHub.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Net/TransportCalls.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
constexpr const char* kSource = "orlune-tests/Qwen3-0.6B-GGUF";
constexpr const char* kFile = "Qwen3-0.6B-Q4_K_M.gguf";

std::string weights() {
    return std::string(1'000'000, 'w');
}

// The source repository holds other quantisations and files besides the pinned one.
std::vector<FakeModelHub::File> sourceFiles() {
    return {{kFile, weights(), true},
            {"Qwen3-0.6B-Q8_0.gguf", std::string(2'000'000, 'q'), true},
            {"README.md", "# not needed"},
            {".gitattributes", "*.gguf filter=lfs"},
            {"../escape.json", "{}"}};
}

RewriteModelExport pin() {
    return {kRepo, kSource, kFile, 1'000'000, sha256Hex(weights())};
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

    std::shared_ptr<ModelHubDownloader>
    downloader(const FakeModelHub& hub, std::vector<RewriteModelExport> exports = {pin()}) {
        ModelHubDownloader::Configuration configuration = hub.configuration();
        configuration.exports = std::move(exports);
        return std::make_shared<ModelHubDownloader>(layout, configuration);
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

TEST_F(Download, PutsThePinnedFileOfTheSourceRepositoryInPlace) {
    FakeModelHub hub(sourceFiles(), kSource);
    const auto d = downloader(hub);
    awaitOn(loop, d->download(kRepo, recorder()));

    EXPECT_EQ(folderNames(folder), (std::vector<std::string>{".orlune-download.json", kFile}));
    EXPECT_EQ(RewriteModelManager::cacheHealth(layout, kRepo), ModelCacheHealth::healthy);
    const auto opened = ModelFolder::open(layout, kRepo);
    const auto record = ModelDownloadRecord::read(*opened);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->repoID, kRepo);
    EXPECT_EQ(record->revision, FakeModelHub::commit);
    EXPECT_EQ(record->files, (std::vector<ModelDownloadRecord::File>{
                                 {kFile, 1'000'000, sha256Hex(weights()), true}}));
    EXPECT_EQ(d->exportOf(kRepo), pin());
    EXPECT_NO_THROW(ModelFolderVerifier::verify(*opened, kRepo, pin()));

    // Only the pinned file is fetched, at the listed commit, through the redirect.
    const auto asked = hub.requests();
    EXPECT_EQ(asked,
              (std::vector<std::string>{"/api/models/orlune-tests/Qwen3-0.6B-GGUF/revision/main",
                                        std::string("/orlune-tests/Qwen3-0.6B-GGUF/resolve/") +
                                            FakeModelHub::commit + "/" + kFile,
                                        std::string("/cdn/") + kFile}));
    EXPECT_FALSE(fs::exists(temp.path() / "escape.json"));

    const std::lock_guard lock(progressMutex);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

// The hub listing another file under the pinned name: nothing is fetched, no folder made.
TEST_F(Download, RefusesAListedFileThatIsNotThePinnedOne) {
    const struct {
        const char* name;
        std::optional<std::string> listedSha256;
        std::optional<std::int64_t> listedSize;
    } cases[] = {
        {"digest", sha256Hex("something else"), std::nullopt},
        {"size", std::nullopt, 1'000'001},
    };
    for (const auto& c : cases) {
        auto files = sourceFiles();
        files[0].listedSha256 = c.listedSha256;
        files[0].listedSize = c.listedSize;
        FakeModelHub hub(files, kSource);
        EXPECT_EQ(failure<ModelDownloadError>(downloader(hub)),
                  "The model hub's copy of Qwen3-0.6B-Q4_K_M.gguf is not the file this program "
                  "knows (its size or digest changed).")
            << c.name;
        EXPECT_EQ(hub.requests().size(), 1u) << c.name;
        EXPECT_FALSE(fs::exists(folder)) << c.name;
    }
}

// The hub's listing agrees with the pin, but the bytes it sends do not.
TEST_F(Download, RefusesBytesThatAreNotThePinnedFile) {
    const struct {
        const char* name;
        std::string served;
        bool lfs;
        std::string failure;
    } cases[] = {
        {"digest", std::string(1'000'000, 'x'), true,
         "The downloaded file Qwen3-0.6B-Q4_K_M.gguf does not match the digest the model hub "
         "reported (hash mismatch)."},
        {"size", std::string(999'999, 'w'), false,
         "The downloaded file Qwen3-0.6B-Q4_K_M.gguf does not have the size the model hub "
         "reported."},
    };
    for (const auto& c : cases) {
        fs::remove_all(layout.root());
        auto files = sourceFiles();
        files[0] = {kFile, c.served, c.lfs, sha256Hex(weights()), 1'000'000};
        FakeModelHub hub(files, kSource);
        EXPECT_EQ(failure<ModelDownloadError>(downloader(hub)), c.failure) << c.name;
        // Nothing of it stays, and the folder is not trusted.
        EXPECT_EQ(folderNames(folder), std::vector<std::string>{}) << c.name;
        EXPECT_NE(RewriteModelManager::cacheHealth(layout, kRepo), ModelCacheHealth::healthy);
    }
}

TEST_F(Download, WithoutAPinnedDigestTheListedOneIsCheckedAndKept) {
    RewriteModelExport unpinned = pin();
    unpinned.sha256.reset();
    auto files = sourceFiles();
    files[0].listedSha256 = sha256Hex("something else");
    FakeModelHub lying(files, kSource);
    EXPECT_EQ(failure<ModelDownloadError>(downloader(lying, {unpinned})),
              "The downloaded file Qwen3-0.6B-Q4_K_M.gguf does not match the digest the model "
              "hub reported (hash mismatch).");

    FakeModelHub hub(sourceFiles(), kSource);
    awaitOn(loop, downloader(hub, {unpinned})->download(kRepo, recorder()));
    const auto record = ModelDownloadRecord::read(*ModelFolder::open(layout, kRepo));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->files.at(0).sha256, sha256Hex(weights()));
}

TEST_F(Download, FollowsRedirectsOnlyToHttps) {
    std::atomic<int> plainHits{0};
    LoopbackHTTPServer plain([&](httplib::Server& s) {
        s.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
            ++plainHits;
            res.set_content(weights(), "application/octet-stream");
        });
    });
    FakeModelHub hub(sourceFiles(), kSource);
    hub.intercept = [&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == std::string("/cdn/") + kFile) {
            res.status = 307;
            res.set_header("Location", plain.url("/model.gguf"));
            return true;
        }
        return false;
    };
    EXPECT_EQ(failure<ModelDownloadError>(downloader(hub)),
              "The model download was redirected to an address that is not secure (https).");
    EXPECT_EQ(plainHits.load(), 0);
    EXPECT_FALSE(fs::exists(folder / kFile));
}

TEST_F(Download, GivesUpOnEndlessRedirects) {
    FakeModelHub hub(sourceFiles(), kSource);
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

TEST_F(Download, SendsNothingForAnIdOutsideTheCatalogueOrWithoutAPin) {
    FakeModelHub hub(sourceFiles(), kSource);
    const auto d = downloader(hub);
    for (const std::string repo : {"someone/model", "../models", "mlx-community/../../x",
                                   "mlx-community/gemma-3-1b-it-4bit"}) {
        EXPECT_EQ(failure<ModelCacheError>(d, repo),
                  "This model is not in the catalogue of rewrite models.")
            << repo;
    }
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_FALSE(fs::exists(layout.root()));
}

TEST_F(Download, ReportsTheHubsRefusalAnUnreadableListAndAMissingFile) {
    FakeModelHub missing(sourceFiles(), "someone/else");
    EXPECT_EQ(failure<ModelDownloadError>(downloader(missing)),
              "The model hub answered with HTTP status 404.");

    FakeModelHub garbled(sourceFiles(), kSource);
    garbled.intercept = [](const httplib::Request& req, httplib::Response& res) {
        if (req.path.starts_with("/api/")) {
            res.set_content(R"({"sha":"main","siblings":[]})", "application/json");
            return true;
        }
        return false;
    };
    EXPECT_EQ(failure<ModelDownloadError>(downloader(garbled)),
              "The model hub's list of files could not be read.");

    FakeModelHub without(std::vector<FakeModelHub::File>{{"README.md", "# nothing"}}, kSource);
    EXPECT_EQ(failure<ModelDownloadError>(downloader(without)),
              "The model hub lists no model files for this model.");
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Download, CancellingLeavesNoPartFile) {
    FakeModelHub hub(sourceFiles(), kSource);
    hub.stallingFile = kFile;
    const auto d = downloader(hub);
    Handle<void> handle = spawn(loop, d->download(kRepo, recorder()));
    std::jthread canceller([&] {
        eventually([&] { return hub.stalled.load(); });
        handle.cancel();
    });
    loop.runUntil([&] { return handle.done(); });
    EXPECT_THROW(handle.get(), Cancelled);
    // Gone by the time the download ends, not some time later.
    EXPECT_EQ(folderNames(folder), std::vector<std::string>{});
    EXPECT_TRUE(eventually([&] { return hub.clientGone.load(); }));
}

TEST_F(Download, ALaterDownloadReplacesAnUnfinishedOne) {
    FakeModelHub hub(sourceFiles(), kSource);
    fs::create_directories(folder);
    { std::ofstream(folder / (std::string(kFile) + ".part")) << "left by a crash"; }
    { std::ofstream(folder / ModelDownloadRecord::fileName) << "{}"; }
    awaitOn(loop, downloader(hub)->download(kRepo, recorder()));
    EXPECT_FALSE(fs::exists(folder / (std::string(kFile) + ".part")));
    EXPECT_NO_THROW(ModelFolderVerifier::verify(*ModelFolder::open(layout, kRepo), kRepo, pin()));
}

// Every catalogue model is pinned to one Q4_K_M GGUF file with a size and a digest.
TEST(RewriteModelExport, PinsEveryCatalogueModel) {
    const auto& exports = RewriteModelExport::catalogue();
    ASSERT_EQ(exports.size(), RewriteModel::options().size());
    for (std::size_t i = 0; i < exports.size(); ++i) {
        const RewriteModelExport& e = exports[i];
        EXPECT_EQ(e.repoID, RewriteModel::options()[i].repoID);
        EXPECT_TRUE(ModelFolder::isPlainFileName(e.fileName)) << e.fileName;
        EXPECT_TRUE(e.fileName.ends_with("-Q4_K_M.gguf")) << e.fileName;
        EXPECT_EQ(std::count(e.sourceRepoID.begin(), e.sourceRepoID.end(), '/'), 1)
            << e.sourceRepoID;
        EXPECT_GT(e.size, 300'000'000) << e.fileName;
        ASSERT_TRUE(e.sha256) << e.fileName;
        EXPECT_TRUE(isSha256Hex(*e.sha256)) << e.fileName;
        EXPECT_EQ(RewriteModelExport::find(exports, e.repoID), e);
    }
    EXPECT_EQ(RewriteModelExport::find(exports, "someone/model"), std::nullopt);
    EXPECT_EQ(RewriteModelExport::find(exports, RewriteModel::primaryRepoID)->fileName,
              "Qwen3-1.7B-Q4_K_M.gguf");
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
