// Nemotron's export fetched from a loopback stand-in for the model hub: the sizes and digests
// the hub reports on the first download are pinned in the folder's marker, the set comes from
// one commit, and what the hub gets wrong is refused before anything is loaded.

#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Base/Sha256.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "OrluneSpeech/Models/ModelDownloader.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelFiles.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxStreamingRecognizerKit.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelFiles.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManager.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"
#include "tests/Support/SherpaOnnx/TinySpeechModels.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using Manager = StreamingSpeechModelManager;
using testsupport::TinySpeechModels;

constexpr auto kNemotron = StreamingSpeechModel::nemotron;
constexpr const char* kCommit = "0123456789abcdef0123456789abcdef01234567";

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Serves the tiny transducer's files under Nemotron's repository, as the hub does: the commit
// it resolved and each file's SHA-256 as its ETag.
class TinyModelHub {
public:
    TinyModelHub()
        : server_([this](httplib::Server& server) {
            const std::string repository = TinySpeechModels::exportAt("").repository;
            server.Get("/" + repository + R"(/resolve/([^/]+)/([^/]+))",
                       [this](const httplib::Request& request, httplib::Response& response) {
                           answer(request, response);
                       });
        }) {}

    std::string host() const { return server_.url(""); }

    // What the hub gets wrong, per file.
    std::map<std::string, std::string> wrongDigest;
    std::map<std::string, std::string> body;

    std::vector<std::string> revisions() const {
        std::lock_guard guard(lock_);
        return revisions_;
    }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[2];
        {
            std::lock_guard guard(lock_);
            revisions_.push_back(request.matches[1]);
        }
        const fs::path file = TinySpeechModels::transducer() / name;
        if (!fs::exists(file)) {
            response.status = 404;
            return;
        }
        const std::string bytes = body.contains(name) ? body.at(name) : bytesOf(file);
        const std::string digest =
            wrongDigest.contains(name) ? wrongDigest.at(name) : sha256Hex(bytesOf(file));
        response.set_header("ETag", "\"" + digest + "\"");
        response.set_header("X-Repo-Commit", kCommit);
        response.set_content(bytes, "application/octet-stream");
    }

    mutable std::mutex lock_;
    std::vector<std::string> revisions_;
    testsupport::LoopbackHTTPServer server_;
};

class SherpaOnnxDownloadTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (models_) {
            Handle<void> unloaded = spawn(loop_, models_->unload());
            loop_.runUntil([&unloaded] { return unloaded.done(); });
        }
    }

    std::shared_ptr<Manager> manager(std::int64_t fileLimit = 2'000'000'000) {
        SherpaOnnxModelExport exported = TinySpeechModels::exportAt(hub_.host());
        exported.fileLimitBytes = fileLimit;
        SherpaOnnxStreamingRecognizerKit::Parts parts;
        parts.runtime = TinySpeechModels::openRuntime();
        parts.executor = &workers_;
        parts.downloader = downloader_;
        parts.exports = {{kNemotron, exported}};
        parts.threads = 1;
        models_ = Manager::make(
            {kNemotron, std::make_shared<SherpaOnnxStreamingRecognizerKit>(std::move(parts)),
             &files_, std::nullopt});
        return models_;
    }

    // The failure's text, or "" once ready; `states` gets what the preparation published.
    std::string prepare(std::vector<std::string>* states = nullptr) {
        auto seen = std::make_shared<std::vector<std::string>>();
        auto lock = std::make_shared<std::mutex>();
        Handle<Manager::Recognizer> handle =
            spawn(loop_, models_->prepare(Manager::PrepareOptions{true},
                                          [seen, lock](const Manager::State& state) {
                                              std::lock_guard guard(*lock);
                                              seen->push_back(Manager::describe(state));
                                          }));
        loop_.runUntil([&handle] { return handle.done(); });
        if (states != nullptr) {
            std::lock_guard guard(*lock);
            *states = *seen;
        }
        try {
            handle.get();
            return "";
        } catch (...) {
            return userFacingDescription(std::current_exception());
        }
    }

    fs::path folder() const { return *files_.modelDirectory(kNemotron); }

    TinyModelHub hub_;
    RunLoopExecutor loop_;
    ThreadPool workers_{2};
    std::shared_ptr<ModelDownloader> downloader_ = [] {
        ModelDownloader::Options options;
        options.allowLoopbackPlainHTTPForTesting = true;
        return std::make_shared<ModelDownloader>(options);
    }();
    testsupport::TempDirectory data_{"sherpa-download"};
    StreamingSpeechModelFiles files_{[path = data_.path()] { return path; }};
    std::shared_ptr<Manager> models_;
};

TEST_F(SherpaOnnxDownloadTest, AConsentedPrepareDownloadsPinsAndLoadsTheExport) {
    manager();
    std::vector<std::string> states;
    ASSERT_EQ(prepare(&states), "");
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), "idle");
    EXPECT_EQ(states.back(), "ready");
    EXPECT_NE(std::find(states.begin(), states.end(), "loading"), states.end());

    // The four files as the hub sent them, each pinned by its size and digest.
    const SherpaOnnxModelExport exported = TinySpeechModels::exportAt(hub_.host());
    std::string expected = std::string("revision ") + kCommit + "\n";
    for (const std::string& name : exported.files) {
        const std::string bytes = bytesOf(TinySpeechModels::transducer() / name);
        EXPECT_EQ(bytesOf(folder() / name), bytes) << name;
        expected += sha256Hex(bytes) + " " + std::to_string(bytes.size()) + " " + name + "\n";
    }
    EXPECT_EQ(bytesOf(folder() / SherpaOnnxModelFiles::kMarkerName), expected);
    // The first file asked for the branch; the rest for the commit it resolved.
    EXPECT_EQ(hub_.revisions(), (std::vector<std::string>{"main", kCommit, kCommit, kCommit}));

    // Loaded again from disk by a new manager: nothing more is fetched.
    Handle<void> unloaded = spawn(loop_, models_->unload());
    loop_.runUntil([&unloaded] { return unloaded.done(); });
    manager();
    EXPECT_EQ(prepare(), "");
    EXPECT_EQ(hub_.revisions().size(), 4U);
}

// Whether the model is there, as a first launch asks it, without hashing the model: the marker
// of a complete download and every file at its pinned size. The digests wait for the load.
TEST_F(SherpaOnnxDownloadTest, InstalledMeansTheMarkerAndEveryFileAtItsPinnedSize) {
    EXPECT_FALSE(manager()->isInstalled());
    ASSERT_EQ(prepare(), "");
    Handle<void> unloaded = spawn(loop_, models_->unload());
    loop_.runUntil([&unloaded] { return unloaded.done(); });
    EXPECT_TRUE(manager()->isInstalled());

    const fs::path first = folder() / TinySpeechModels::exportAt(hub_.host()).files.front();
    const std::string bytes = bytesOf(first);
    std::ofstream(first, std::ios::binary | std::ios::app) << "x";
    EXPECT_FALSE(models_->isInstalled());
    std::ofstream(first, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_TRUE(models_->isInstalled());
    fs::remove(folder() / SherpaOnnxModelFiles::kMarkerName);
    EXPECT_FALSE(models_->isInstalled());
    EXPECT_EQ(hub_.revisions().size(), 4U);
}

TEST_F(SherpaOnnxDownloadTest, WhatTheHubGetsWrongIsRefusedAndNothingIsLeftBehind) {
    const std::string refused = "Speech recognition is unavailable: Nemotron Streaming (NVIDIA) "
                                "model files are missing or damaged: ";
    struct Case {
        const char* name;
        std::function<void(TinyModelHub&)> setUp;
        std::int64_t fileLimit;
        std::string reason;
    };
    const Case cases[] = {
        {"a digest that does not match",
         [](TinyModelHub& hub) { hub.wrongDigest["joiner.int8.onnx"] = std::string(64, 'a'); },
         2'000'000'000, refused + "joiner.int8.onnx."},
        {"a file over the limit", [](TinyModelHub&) {}, 1000, refused + "encoder.int8.onnx."},
        {"a model of the wrong kind",
         [](TinyModelHub& hub) {
             const std::string wrong = bytesOf(TinySpeechModels::wrongKind());
             hub.body["decoder.int8.onnx"] = wrong;
             hub.wrongDigest["decoder.int8.onnx"] = sha256Hex(wrong);
         },
         2'000'000'000, refused + "decoder.int8.onnx."},
    };
    for (const Case& c : cases) {
        hub_.wrongDigest.clear();
        hub_.body.clear();
        c.setUp(hub_);
        fs::remove_all(folder());
        files_.invalidateDownloadCache(kNemotron);
        manager(c.fileLimit);
        // A damaged model is downloaded afresh once; only the second failure is told.
        EXPECT_EQ(prepare(), c.reason) << c.name;
        EXPECT_EQ(models_->state(), Manager::State::failed(c.reason)) << c.name;
        std::vector<std::string> left;
        if (fs::exists(folder().parent_path())) {
            for (const auto& entry : fs::directory_iterator(folder().parent_path())) {
                if (entry.path().filename().string().starts_with("staging-")) {
                    left.push_back(entry.path().filename().string());
                }
            }
        }
        EXPECT_TRUE(left.empty()) << c.name;
    }
}

} // namespace
} // namespace orlune
