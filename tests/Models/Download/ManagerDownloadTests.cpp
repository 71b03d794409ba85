#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Base/Sha256.hpp"
#include "Models/Download/ModelHubDownloader.hpp"
#include "Models/Manager/RewriteModelManager.hpp"
#include "tests/Models/Fakes/FakeLocalRuntime.hpp"
#include "tests/Models/Fakes/FakeModelHub.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Net/TransportCalls.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using testsupport::awaitOn;
using testsupport::FakeLocalRuntime;
using testsupport::FakeModelHub;

constexpr const char* kRepo = "mlx-community/Qwen3-0.6B-4bit";
constexpr const char* kSource = "orlune-tests/Qwen3-0.6B-GGUF";
constexpr const char* kFile = "Qwen3-0.6B-Q4_K_M.gguf";

std::string weights() {
    return std::string(1'200'000, 'q');
}

// The source repository as the hub lists it; `served` is what it sends for the pinned file.
std::vector<FakeModelHub::File> files(std::string served) {
    return {{kFile, std::move(served), true, sha256Hex(weights()), 1'200'000},
            {"README.md", "# not needed"}};
}

// The manager on the real downloader against a TLS loopback hub, with the scripted runtime.
class ManagerDownload : public ::testing::Test {
protected:
    testsupport::TempDirectory temp{"orlune-manager-download"};
    ModelCacheLayout layout{temp.path() / "models"};
    RunLoopExecutor loop;
    std::shared_ptr<FakeLocalRuntime> runtime = std::make_shared<FakeLocalRuntime>();

    std::mutex seenMutex;
    std::vector<RewriteModelState> seen;

    std::string prepare(const FakeModelHub& hub, std::shared_ptr<RewriteModelManager>* keep) {
        ModelHubDownloader::Configuration configuration = hub.configuration();
        configuration.exports = {{kRepo, kSource, kFile, 1'200'000, sha256Hex(weights())}};
        auto downloader = std::make_shared<ModelHubDownloader>(layout, configuration);
        auto manager = std::make_shared<RewriteModelManager>(kRepo, runtime, downloader, loop,
                                                             RewriteModelManager::Options{true});
        *keep = manager;
        try {
            awaitOn(loop, manager->prepare(std::nullopt, true, [this](const RewriteModelState& s) {
                const std::lock_guard lock(seenMutex);
                seen.push_back(s);
            }));
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(ManagerDownload, ADigestMismatchIsRefusedAndShownAsTheFailure) {
    FakeModelHub hub(files(std::string(1'200'000, 'x')), kSource);
    std::shared_ptr<RewriteModelManager> manager;
    const std::string error = prepare(hub, &manager);
    const std::string expected = "The downloaded file Qwen3-0.6B-Q4_K_M.gguf does not match the "
                                 "digest the model hub reported (hash mismatch).";
    EXPECT_EQ(error, expected);
    EXPECT_EQ(manager->state(), RewriteModelState::failed(expected));
    EXPECT_TRUE(runtime->record().loads.empty());
    EXPECT_FALSE(fs::exists(layout.root() / kRepo / kFile));
    EXPECT_NE(RewriteModelManager::cacheHealth(layout, kRepo), ModelCacheHealth::healthy);
}

TEST_F(ManagerDownload, AVerifiedDownloadIsLoadedAndCheckedAgainOnTheNextLaunch) {
    FakeModelHub hub(files(weights()), kSource);
    std::shared_ptr<RewriteModelManager> manager;
    EXPECT_EQ(prepare(hub, &manager), "");
    EXPECT_EQ(manager->state(), RewriteModelState::ready());
    EXPECT_EQ(runtime->record().loads, std::vector<fs::path>{layout.root() / kRepo});
    {
        const std::lock_guard lock(seenMutex);
        ASSERT_GE(seen.size(), 4u);
        EXPECT_EQ(seen[1], RewriteModelState::downloading(std::nullopt));
        EXPECT_EQ(seen[seen.size() - 2], RewriteModelState::downloading(1.0));
        EXPECT_EQ(seen.back(), RewriteModelState::ready());
    }

    // A new launch finds the folder healthy and loads it locally, without the hub.
    const std::size_t asked = hub.requests().size();
    std::shared_ptr<RewriteModelManager> relaunched;
    EXPECT_EQ(prepare(hub, &relaunched), "");
    EXPECT_EQ(hub.requests().size(), asked);
    EXPECT_EQ(runtime->record().loads.size(), 2u);
}

} // namespace
} // namespace orlune
