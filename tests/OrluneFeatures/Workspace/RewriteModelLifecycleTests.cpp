// The rewrite-model lifecycle: warming a healthy cache, the download consent, the free-space
// rule, failures and their texts, model changes and reconnects, in virtual time.

#include "Cleanup/RewriteModels/RewriteModel.hpp"
#include "Core/Net/RetryPolicy.hpp"
#include "OrluneFeatures/Settings/ModelDownloadConsent.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneFeatures/Workspace/RewriteModelLifecycle.hpp"
#include "tests/OrluneFeatures/Workspace/WorkspaceRig.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace orlune::workspacetest {
namespace {

using Status = ModelAvailability::Status;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

const std::string kDefault(RewriteModel::primaryRepoID);
const std::string kOther = "mlx-community/Qwen3-0.6B-4bit";

Task<ModelCacheHealth> healthAnswer(ModelCacheHealth value) {
    co_return value;
}

Task<std::optional<std::int64_t>> bytesAnswer(std::optional<std::int64_t> value) {
    co_return value;
}

struct LifecycleRig {
    settingstest::ModelFixture fixture;
    std::shared_ptr<SettingsViewModel> settings = fixture.make();
    std::shared_ptr<ManualReachability> reachability = std::make_shared<ManualReachability>();
    std::vector<std::shared_ptr<ScriptedPreparer>> preparers;
    ModelCacheHealth health = ModelCacheHealth::absent;
    std::optional<std::int64_t> freeBytes = 50'000'000'000;
    std::vector<std::string> begun;
    int ended = 0;
    std::shared_ptr<RewriteModelLifecycle> lifecycle;

    explicit LifecycleRig(bool withRunner = true) {
        RewriteModelLifecycle::Environment environment;
        environment.supported = true;
        environment.inspectCache = [this](std::string, std::optional<ModelCacheHealth> known) {
            return healthAnswer(known.value_or(health));
        };
        environment.availableBytes = [this] { return bytesAnswer(freeBytes); };
        std::shared_ptr<DurableProvisionRunner> runner;
        if (withRunner) {
            runner = std::make_shared<DurableProvisionRunner>(
                reachability, RetryPolicy::modelProvisioning(), fixture.executor);
        }
        lifecycle = std::make_shared<RewriteModelLifecycle>(
            settings,
            [this](const std::string& repoID) {
                auto preparer = std::make_shared<ScriptedPreparer>(repoID, fixture.executor);
                preparers.push_back(preparer);
                return preparer;
            },
            std::move(environment), BackgroundActivity{[this](const std::string& reason) {
                begun.push_back(reason);
                return BackgroundActivity::End([this] { ++ended; });
            }},
            runner, fixture.executor);
    }
    ~LifecycleRig() {
        for (const auto& preparer : preparers) {
            for (const auto& call : preparer->calls) {
                call->end.resolve();
            }
        }
        lifecycle->cancelProvisioning();
        fixture.executor.runUntilIdle();
    }
    void run() { fixture.executor.runUntilIdle(); }
    const Status& shown() const { return settings->rewriteModelStatus().status(); }
    std::size_t prepares() const {
        std::size_t n = 0;
        for (const auto& preparer : preparers) {
            n += preparer->calls.size();
        }
        return n;
    }
    void consent() {
        ModelDownloadConsent(fixture.store, std::string(PreferenceKeys::consentedModelDownloads))
            .record(settings->rewriteModelRepoID());
    }
};

TEST(RewriteModelLifecycleTests, AHealthyCacheIsWarmedWithoutIntermediateStatuses) {
    LifecycleRig rig;
    rig.health = ModelCacheHealth::healthy;
    rig.lifecycle->start();
    rig.run();
    ASSERT_EQ(rig.prepares(), 1U);
    const auto& call = rig.preparers.back()->calls.back();
    EXPECT_FALSE(call->permitsDownload);
    call->onState(RewriteModelState::loading());
    rig.run();
    EXPECT_EQ(rig.shown(), Status::ready()); // the plan's status, not "loading"
    EXPECT_FALSE(rig.settings->rewriteModelLoaded());
    call->end.resolve();
    rig.run();
    EXPECT_EQ(rig.shown(), Status::ready());
    EXPECT_TRUE(rig.settings->rewriteModelLoaded());
    EXPECT_EQ(rig.ended, 1);
}

// Nobody asked: without the user's consent nothing downloads, on any network; with it, only
// on an unmetered one.
TEST(RewriteModelLifecycleTests, AnUnattendedDownloadNeedsConsentAndAnUnmeteredNetwork) {
    struct Case {
        bool consented;
        bool metered;
        bool downloads;
    };
    for (const Case& c : {Case{false, false, false}, Case{false, true, false},
                          Case{true, true, false}, Case{true, false, true}}) {
        LifecycleRig rig;
        if (c.consented) {
            rig.consent();
        }
        rig.fixture.network->expensive = c.metered;
        rig.lifecycle->start();
        rig.run();
        EXPECT_EQ(rig.prepares(), c.downloads ? 1U : 0U) << c.consented << c.metered;
        if (!c.downloads) {
            EXPECT_EQ(rig.shown(), Status::notDownloaded());
        } else {
            EXPECT_TRUE(rig.preparers.back()->calls.back()->permitsDownload);
        }
    }
}

TEST(RewriteModelLifecycleTests, TheDownloadActionRecordsConsentAndShowsTheDownload) {
    LifecycleRig rig;
    rig.fixture.network->expensive = true;
    rig.lifecycle->start();
    rig.run();
    rig.settings->downloadRewriteModel();
    rig.run();
    ASSERT_EQ(rig.prepares(), 1U);
    EXPECT_TRUE(ModelDownloadConsent(rig.fixture.store,
                                     std::string(PreferenceKeys::consentedModelDownloads))
                    .hasConsent(kDefault));
    const auto& call = rig.preparers.back()->calls.back();
    EXPECT_TRUE(call->permitsDownload);
    call->onState(RewriteModelState::downloading(0.25));
    rig.run();
    EXPECT_EQ(rig.shown(), Status::downloading(0.25));
    EXPECT_EQ(rig.begun, std::vector<std::string>{"rewrite-model-download"});
}

TEST(RewriteModelLifecycleTests, ExactlyTheDownloadAndTheMarginFreeIsEnough) {
    struct Case {
        std::optional<std::int64_t> free;
        bool downloads;
    };
    for (const Case& c :
         {Case{1'400'000'000, true}, Case{1'399'999'999, false}, Case{std::nullopt, true}}) {
        LifecycleRig rig;
        rig.freeBytes = c.free;
        rig.lifecycle->provision(false, std::nullopt, true);
        rig.run();
        EXPECT_EQ(rig.prepares(), c.downloads ? 1U : 0U);
        if (!c.downloads) {
            EXPECT_EQ(rig.shown(), Status::failed("Need 1.1 GB free to download this model \u2014 "
                                                  "you have 1.4 GB. Free up ~1 KB and retry."));
            EXPECT_TRUE(rig.begun.empty());
        }
    }
}

TEST(RewriteModelLifecycleTests, FailureTextsAreTrimmedShortenedOrReplaced) {
    const std::string long141(141, 'x');
    EXPECT_EQ(RewriteModelLifecycle::failureText(
                  std::make_exception_ptr(std::runtime_error("  " + long141 + "\n"))),
              std::string(140, 'x') + "\u2026");
    EXPECT_EQ(RewriteModelLifecycle::failureText(
                  std::make_exception_ptr(std::runtime_error(std::string(140, 'y')))),
              std::string(140, 'y'));
    EXPECT_EQ(
        RewriteModelLifecycle::failureText(std::make_exception_ptr(std::runtime_error(" \n"))),
        "Download failed \u2014 tap Retry.");
}

TEST(RewriteModelLifecycleTests, WithoutARunnerAFailedDownloadIsShownAndNotRetried) {
    LifecycleRig rig(false);
    rig.lifecycle->provision(false, std::nullopt, true);
    rig.run();
    ASSERT_EQ(rig.prepares(), 1U);
    rig.preparers.back()->calls.back()->end.fail(
        std::make_exception_ptr(std::runtime_error("The request timed out.")));
    rig.run();
    EXPECT_EQ(rig.shown(), Status::failed("The request timed out."));
    rig.fixture.executor.advanceBy(60s);
    EXPECT_EQ(rig.prepares(), 1U);
    EXPECT_EQ(rig.ended, 1);
}

TEST(RewriteModelLifecycleTests, AReconnectOnAMeteredNetworkWaitsForTheUser) {
    LifecycleRig rig;
    rig.lifecycle->provision(false, std::nullopt, true);
    rig.run();
    rig.preparers.back()->calls.back()->end.fail(std::make_exception_ptr(
        std::runtime_error("The Internet connection appears to be offline.")));
    rig.run();
    EXPECT_EQ(rig.shown(), Status::failed("Waiting for a connection - will retry in 2s"));
    rig.fixture.network->expensive = true;
    rig.reachability->report(true);
    rig.run();
    rig.fixture.executor.advanceBy(60s);
    EXPECT_EQ(rig.prepares(), 1U);
    EXPECT_EQ(rig.shown(), Status::notDownloaded());
}

TEST(RewriteModelLifecycleTests, ChoosingAnotherModelUnloadsTheOldOneAndSilencesItsDownload) {
    LifecycleRig rig;
    rig.lifecycle->start();
    rig.run();
    rig.lifecycle->provision(false, std::nullopt, true);
    rig.run();
    ASSERT_EQ(rig.prepares(), 1U);
    const auto old = rig.preparers.back();
    rig.settings->setRewriteModelRepoID(kOther); // through onRewriteModelChange
    rig.run();
    EXPECT_EQ(rig.lifecycle->manager()->modelRepoID(), kOther);
    EXPECT_EQ(old->unloads, 1);
    const RewriteModelStatus before = rig.settings->rewriteModelStatus();
    old->calls.back()->onState(RewriteModelState::downloading(0.8));
    old->calls.back()->end.resolve();
    rig.run();
    EXPECT_EQ(rig.settings->rewriteModelStatus(), before);
    EXPECT_FALSE(rig.settings->rewriteModelLoaded());
}

TEST(RewriteModelLifecycleTests, OnlinePolishingReplacesThePreparerAndStartsNothing) {
    LifecycleRig rig;
    rig.health = ModelCacheHealth::healthy;
    rig.fixture.cleanup->modeValue = PolishingMode::online;
    rig.lifecycle->polishingModeChanged(PolishingMode::online);
    rig.run();
    EXPECT_EQ(rig.prepares(), 0U);
    EXPECT_EQ(rig.shown(), Status::ready());
    EXPECT_GE(rig.preparers.size(), 2U);
}

} // namespace
} // namespace orlune::workspacetest
