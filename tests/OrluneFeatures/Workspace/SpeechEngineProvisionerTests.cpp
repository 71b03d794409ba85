// The speech-engine provisioner: support, the download consent, the free-space check, the
// runner's waits and reconnects, and stale work, all in virtual time.

#include "Core/Async/CompletionSource.hpp"
#include "Core/Net/RetryPolicy.hpp"
#include "OrluneFeatures/Settings/ModelDownloadConsent.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneFeatures/Workspace/SpeechEngineProvisioner.hpp"
#include "tests/OrluneFeatures/Workspace/WorkspaceRig.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace orlune::workspacetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Status = ModelAvailability::Status;
using namespace std::chrono_literals;

// One preparation of a streaming model that the test drives.
struct StreamingCall {
    StreamingSpeechModel model;
    bool allowDownload = false;
    std::function<void(const ModelAvailability::Lifecycle&)> onState;
    CompletionSource<void> end;
};

Task<void> waitFor(std::shared_ptr<StreamingCall> call) {
    co_await call->end.completion();
}

Task<bool> answerBool(bool value) {
    co_return value;
}

Task<std::optional<std::int64_t>> answerBytes(std::optional<std::int64_t> value) {
    co_return value;
}

Task<void> nothingToDo() {
    co_return;
}

Task<void> countCall(int* calls) {
    ++*calls;
    co_return;
}

struct ProvisionerRig {
    settingstest::ModelFixture fixture;
    std::shared_ptr<SettingsViewModel> settings;
    std::shared_ptr<ManualReachability> reachability = std::make_shared<ManualReachability>();
    std::shared_ptr<DurableProvisionRunner> runner;
    std::shared_ptr<SpeechEngineProvisioner> provisioner;
    std::vector<std::shared_ptr<StreamingCall>> calls;
    std::vector<std::string> begun;
    int ended = 0;
    bool cached = false;
    std::optional<std::int64_t> freeBytes = 50'000'000'000;
    std::uint64_t memory = 16 * kGiB;
    int onlineRefreshes = 0;

    explicit ProvisionerRig(SpeechEngineKind selected = SpeechEngineKind::nemotron) {
        fixture.store->setString(std::string(rawValue(selected)), PreferenceKeys::speechEngine);
        settings = fixture.make();
        runner = std::make_shared<DurableProvisionRunner>(
            reachability, RetryPolicy::modelProvisioning(), fixture.executor);
        SpeechEngineProvisioner::Preparation preparation;
        preparation.apple = [](std::string, std::function<void(const SystemSpeechAssetState&)> on) {
            on(SystemSpeechAssetState::ready());
            return nothingToDo();
        };
        preparation.streaming =
            [this](StreamingSpeechModel model, bool allowDownload,
                   std::function<void(const ModelAvailability::Lifecycle&)> on) {
                auto call = std::make_shared<StreamingCall>(
                    StreamingCall{model, allowDownload, std::move(on), {}});
                calls.push_back(call);
                return waitFor(call);
            };
        preparation.isCached = [this](StreamingSpeechModel) { return answerBool(cached); };
        preparation.availableBytes = [this] { return answerBytes(freeBytes); };
        preparation.installedMemory = [this] { return memory; };
        preparation.isSupported = [this](SpeechEngineKind kind) {
            const auto model = streamingSpeechModel(kind);
            return !model || fits(*model, memory);
        };
        preparation.refreshOnlineCredentials = [this] { return countCall(&onlineRefreshes); };
        BackgroundActivity activity{[this](const std::string& reason) {
            begun.push_back(reason);
            return BackgroundActivity::End([this] { ++ended; });
        }};
        provisioner = std::make_shared<SpeechEngineProvisioner>(
            settings, std::move(preparation), nullptr, activity, runner, fixture.executor);
    }
    ~ProvisionerRig() {
        for (const auto& call : calls) {
            call->end.resolve();
        }
        runner->cancel();
        fixture.executor.runUntilIdle();
    }

    const Status& shown() const { return settings->localEngineAvailability().status(); }
    bool consented(const char* id) const {
        return ModelDownloadConsent(fixture.store,
                                    std::string(PreferenceKeys::consentedModelDownloads))
            .hasConsent(id);
    }
    void run() { fixture.executor.runUntilIdle(); }
};

TEST(SpeechEngineProvisionerTests,
     AStreamingModelThisMachineCannotRunIsUnavailableAndNothingStarts) {
    ProvisionerRig rig(SpeechEngineKind::parakeet);
    rig.memory = 3 * kGiB;
    rig.provisioner->prepare(SpeechEngineKind::parakeet, true);
    rig.run();
    EXPECT_EQ(rig.shown().kind(), Status::Kind::unavailable);
    EXPECT_EQ(rig.shown().reason(), unsupportedReason(StreamingSpeechModel::parakeet, 3 * kGiB));
    EXPECT_THAT(rig.calls, IsEmpty());
    EXPECT_FALSE(rig.consented("parakeet"));
}

// Nobody asked: a model never consented to is not downloaded, on any network.
TEST(SpeechEngineProvisionerTests, NoFirstDownloadStartsUnattendedEvenOnAnUnmeteredNetwork) {
    for (const bool metered : {false, true}) {
        ProvisionerRig rig;
        rig.fixture.network->expensive = metered;
        rig.provisioner->start();
        rig.run();
        EXPECT_TRUE(rig.provisioner->started());
        EXPECT_EQ(rig.shown(), Status::notDownloaded()) << metered;
        EXPECT_EQ(rig.settings->localEngineAvailability().availability.downloadSizeText,
                  downloadSizeText(StreamingSpeechModel::nemotron));
        EXPECT_THAT(rig.calls, IsEmpty());
        EXPECT_FALSE(rig.consented("nemotron"));
    }
}

TEST(SpeechEngineProvisionerTests, TheDownloadActionRecordsConsentAndDownloadsWithProgress) {
    ProvisionerRig rig;
    rig.fixture.network->expensive = true;
    rig.provisioner->start();
    rig.run();
    rig.settings->startModelDownload(); // the settings' download action
    rig.run();
    ASSERT_EQ(rig.calls.size(), 1U);
    EXPECT_TRUE(rig.calls[0]->allowDownload);
    EXPECT_TRUE(rig.consented("nemotron"));
    EXPECT_THAT(rig.begun, ElementsAre("nemotron-model-download"));

    rig.calls[0]->onState(ModelAvailability::Lifecycle::downloading(0.5));
    rig.run();
    EXPECT_EQ(rig.shown(), Status::downloading(0.5));
    rig.calls[0]->onState(ModelAvailability::Lifecycle::ready());
    rig.calls[0]->end.resolve();
    rig.run();
    EXPECT_EQ(rig.shown(), Status::ready());
    EXPECT_EQ(rig.ended, 1);
}

TEST(SpeechEngineProvisionerTests, AConsentedModelDownloadsUnattendedOnlyOnAnUnmeteredNetwork) {
    for (const bool metered : {false, true}) {
        ProvisionerRig rig;
        ModelDownloadConsent(rig.fixture.store,
                             std::string(PreferenceKeys::consentedModelDownloads))
            .record("nemotron");
        rig.fixture.network->expensive = metered;
        rig.provisioner->prepare(SpeechEngineKind::nemotron, false);
        rig.run();
        EXPECT_EQ(rig.calls.size(), metered ? 0U : 1U) << metered;
        if (metered) {
            EXPECT_EQ(rig.shown(), Status::notDownloaded());
        }
    }
}

// After a dropped connection the reconnect is not the user asking again: on a network that
// has become metered meanwhile it waits instead of downloading.
TEST(SpeechEngineProvisionerTests, AReconnectNeverSkipsTheMeteredCheck) {
    ProvisionerRig rig;
    rig.provisioner->prepare(SpeechEngineKind::nemotron, true);
    rig.run();
    ASSERT_EQ(rig.calls.size(), 1U);
    rig.calls[0]->end.fail(
        std::make_exception_ptr(std::runtime_error("The network connection was lost.")));
    rig.run();
    EXPECT_EQ(rig.shown(), Status::failed("Waiting for a connection - will retry in 2s"));

    rig.fixture.network->expensive = true;
    rig.reachability->report(true);
    rig.run();
    EXPECT_EQ(rig.shown(), Status::notDownloaded());
    rig.fixture.executor.advanceBy(60s);
    EXPECT_EQ(rig.calls.size(), 1U);

    // Back on an unmetered network, the next reconnect downloads (the user consented once).
    rig.fixture.network->expensive = false;
    rig.provisioner->prepare(SpeechEngineKind::nemotron, false);
    rig.run();
    EXPECT_EQ(rig.calls.size(), 2U);
}

TEST(SpeechEngineProvisionerTests, TransientFailuresWaitTwoFourAndEightSecondsThenStop) {
    ProvisionerRig rig;
    rig.provisioner->prepare(SpeechEngineKind::nemotron, true);
    std::vector<std::string> waits;
    for (int attempt = 0; attempt < 4; ++attempt) {
        rig.run();
        ASSERT_EQ(rig.calls.size(), static_cast<std::size_t>(attempt + 1));
        rig.calls.back()->end.fail(std::make_exception_ptr(std::runtime_error("timed out")));
        rig.run();
        if (attempt < 3) {
            waits.push_back(rig.shown().reason());
            rig.fixture.executor.advanceBy(Duration::seconds(2LL << attempt));
        }
    }
    EXPECT_THAT(waits, ElementsAre("Waiting for a connection - will retry in 2s",
                                   "Waiting for a connection - will retry in 4s",
                                   "Waiting for a connection - will retry in 8s"));
    rig.fixture.executor.advanceBy(60s);
    EXPECT_EQ(rig.calls.size(), 4U);
    EXPECT_EQ(rig.ended, 4);
}

TEST(SpeechEngineProvisionerTests, FreeSpaceOfExactlyTheModelAndTheMarginIsEnough) {
    struct Case {
        std::int64_t free;
        bool downloads;
    };
    for (const Case& c : {Case{1'100'000'000, true}, Case{1'099'999'999, false}}) {
        ProvisionerRig rig;
        rig.freeBytes = c.free;
        rig.provisioner->prepare(SpeechEngineKind::nemotron, true);
        rig.run();
        EXPECT_EQ(rig.calls.size(), c.downloads ? 1U : 0U) << c.free;
        if (!c.downloads) {
            EXPECT_EQ(rig.shown(), Status::failed("Need 800 MB free to download this model \u2014 "
                                                  "you have 1.1 GB. Free up ~1 KB and retry."));
        }
    }
    ProvisionerRig unknown;
    unknown.freeBytes = std::nullopt;
    unknown.provisioner->prepare(SpeechEngineKind::nemotron, true);
    unknown.run();
    EXPECT_EQ(unknown.calls.size(), 1U);
}

TEST(SpeechEngineProvisionerTests, ACachedModelSkipsConsentAndSpaceAndItsIdleStateIsReady) {
    ProvisionerRig rig;
    rig.cached = true;
    rig.freeBytes = 0;
    rig.fixture.network->expensive = true;
    rig.provisioner->prepare(SpeechEngineKind::nemotron, false);
    rig.run();
    ASSERT_EQ(rig.calls.size(), 1U);
    EXPECT_FALSE(rig.calls[0]->allowDownload); // a damaged copy is not replaced unasked
    rig.calls[0]->onState(ModelAvailability::Lifecycle::idle());
    rig.run();
    EXPECT_EQ(rig.shown(), Status::ready());
}

TEST(SpeechEngineProvisionerTests, SwitchingEnginesSilencesTheEarlierDownload) {
    ProvisionerRig rig;
    rig.provisioner->prepare(SpeechEngineKind::nemotron, true);
    rig.run();
    ASSERT_EQ(rig.calls.size(), 1U);
    rig.settings->setSpeechEngine(SpeechEngineKind::online);
    rig.provisioner->prepare(SpeechEngineKind::online, false);
    rig.run();
    EXPECT_EQ(rig.onlineRefreshes, 1);
    const EngineAvailability before = rig.settings->localEngineAvailability();
    rig.calls[0]->onState(ModelAvailability::Lifecycle::downloading(0.9));
    rig.run();
    EXPECT_EQ(rig.settings->localEngineAvailability(), before);

    // Publishing for an engine that is not selected changes nothing either.
    rig.provisioner->publishAvailability(SpeechEngineKind::parakeet, Status::ready(), std::nullopt);
    EXPECT_EQ(rig.settings->localEngineAvailability(), before);
}

} // namespace
} // namespace orlune::workspacetest
