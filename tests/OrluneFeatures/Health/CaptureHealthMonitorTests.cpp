// The capture-health monitor over a scripted session, in virtual time.

#include "Core/Audio/LiveAudioLevel.hpp"
#include "Core/Log/LogCapture.hpp"
#include "Core/Services/ScriptedInterruptionResume.hpp"
#include "OrluneFeatures/Health/CaptureHealthMonitor.hpp"
#include "tests/OrluneFeatures/Fakes/SessionRig.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testsupport::SessionRig;
using Alert = CaptureHealth::Alert;
using Status = CaptureHealth::Status;
using E = TranscriptEvent;
using S = testsupport::ScriptedTranscriber;

constexpr Duration kSecond = Duration::seconds(1);

struct Host final : CaptureAlerting {
    int permissionRequests = 0;
    std::vector<Alert> alerts;
    void requestPermission() override { ++permissionRequests; }
    void present(const Alert& alert) override { alerts.push_back(alert); }
};

struct MonitorRig : SessionRig {
    LiveAudioLevel levels{32};
    std::shared_ptr<Host> host = std::make_shared<Host>();
    bool enabled = true;
    int clockReads = 0;
    std::shared_ptr<CaptureHealthMonitor> monitor = makeMonitor();

    std::shared_ptr<CaptureHealthMonitor> makeMonitor() {
        return std::make_shared<CaptureHealthMonitor>(
            CaptureHealthMonitor::Parts{.alerting = host,
                                        .levels = &levels,
                                        .clock =
                                            [this] {
                                                ++clockReads;
                                                return clock->now();
                                            },
                                        .isEnabled = [this] { return enabled; },
                                        .automaticallyTick = true,
                                        .mainExecutor = &executor});
    }

    // Buffers arrive every 100 ms at `level` for `seconds`.
    void feed(float level, int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            levels.ingest(level);
            executor.advanceBy(Duration::milliseconds(100));
        }
    }
};

TEST(CaptureHealthMonitorTests, BuffersThatStopGiveAStallAndTheNextBufferAResume) {
    MonitorRig rig;
    rig.levels.ingest(0.5F); // before the watch: not counted
    rig.make({{S::holdUntilStop()}});
    rig.startAndSettle();
    rig.monitor->watch(rig.session);
    rig.feed(0.01F, 2);
    EXPECT_TRUE(rig.host->alerts.empty());
    rig.executor.advanceBy(Duration::seconds(4));
    EXPECT_TRUE(rig.host->alerts.empty()); // 4 s since the pass that saw the last buffer
    rig.executor.advanceBy(kSecond);
    EXPECT_EQ(rig.host->alerts, std::vector{Alert::stopped("No audio for 5 s")});
    EXPECT_EQ(rig.monitor->status(), Status::stalled(CaptureHealth::StallReason::noAudio));
    rig.levels.ingest(0.01F);
    rig.executor.advanceBy(kSecond);
    EXPECT_EQ(rig.host->alerts.back(), Alert::resumed());
    EXPECT_EQ(rig.monitor->status(), Status::healthy());
}

TEST(CaptureHealthMonitorTests, SpeechWithoutWordsAlertsOnlyForEnginesWithLiveWords) {
    for (const auto engine : {TranscriptionEngine::fake, TranscriptionEngine::onlineAPI}) {
        SCOPED_TRACE(rawValue(engine));
        MonitorRig rig;
        rig.make({{S::holdUntilStop()}}, engine);
        rig.startAndSettle();
        rig.monitor->watch(rig.session);
        rig.feed(0.3F, 25);
        if (engine == TranscriptionEngine::fake) {
            EXPECT_EQ(rig.host->alerts, std::vector{Alert::stopped("No words for 20 s")});
        } else {
            EXPECT_TRUE(rig.host->alerts.empty());
        }
    }
}

TEST(CaptureHealthMonitorTests, ChangingWordsKeepTheTakeHealthy) {
    MonitorRig rig;
    std::vector<S::Step> run;
    for (int i = 1; i <= 30; ++i) {
        run.push_back(S::emit(E::volatile_("word " + std::to_string(i)), kSecond));
    }
    run.push_back(S::holdUntilStop());
    rig.make({run});
    rig.startAndSettle();
    rig.monitor->watch(rig.session);
    rig.feed(0.3F, 30);
    EXPECT_TRUE(rig.host->alerts.empty());
    EXPECT_EQ(rig.monitor->status(), Status::healthy());
}

TEST(CaptureHealthMonitorTests, UserPausesAreSilentSystemPausesAlert) {
    MonitorRig rig;
    rig.interruptionResume = std::make_shared<ScriptedInterruptionResume>(Duration::seconds(3));
    rig.make({{S::emit(E::finalized("a")), S::holdUntilStop()},
              {S::emit(E::interrupted("b"), Duration::seconds(2))},
              {S::holdUntilStop()}});
    rig.startAndSettle();
    rig.monitor->watch(rig.session);
    rig.executor.advanceBy(kSecond);
    rig.session->pause();
    rig.executor.advanceBy(kSecond);
    EXPECT_EQ(rig.monitor->status(), Status::paused(CaptureHealth::PauseReason::byYou));
    rig.session->resume();
    rig.executor.advanceBy(kSecond);
    EXPECT_EQ(rig.monitor->status(), Status::healthy());
    EXPECT_TRUE(rig.host->alerts.empty());

    // The second run is interrupted by the device after 2 s and resumes 3 s later.
    rig.monitor->setSystemPauseReason(
        [] { return CaptureHealth::PauseReason::microphoneDisconnected; });
    rig.executor.advanceBy(Duration::seconds(2));
    EXPECT_EQ(rig.host->alerts, std::vector{Alert::stopped("Microphone disconnected")});
    rig.executor.advanceBy(Duration::seconds(3));
    EXPECT_EQ(rig.host->alerts.back(), Alert::resumed());
    EXPECT_EQ(rig.host->alerts.size(), 2U);
}

TEST(CaptureHealthMonitorTests, PermissionIsAskedOnceAfterFifteenSecondsWhileAlertsAreWanted) {
    MonitorRig rig;
    rig.enabled = false;
    rig.make({{S::holdUntilStop()}});
    rig.startAndSettle();
    rig.monitor->watch(rig.session);
    rig.executor.advanceBy(Duration::seconds(20));
    EXPECT_EQ(rig.host->permissionRequests, 0);
    rig.enabled = true;
    rig.executor.advanceBy(kSecond);
    EXPECT_EQ(rig.host->permissionRequests, 1);
    rig.monitor->watch(rig.session); // a new watch does not ask again
    rig.executor.advanceBy(Duration::seconds(30));
    EXPECT_EQ(rig.host->permissionRequests, 1);

    MonitorRig early;
    early.make({{S::holdUntilStop()}});
    early.startAndSettle();
    early.monitor->watch(early.session);
    early.executor.advanceBy(Duration::seconds(14));
    EXPECT_EQ(early.host->permissionRequests, 0);
    early.executor.advanceBy(kSecond);
    EXPECT_EQ(early.host->permissionRequests, 1);
}

TEST(CaptureHealthMonitorTests, WithAlertsOffTheStatusChangesAndAlertsAreOnlyLogged) {
    LogCapture log;
    MonitorRig rig;
    rig.enabled = false;
    rig.make({{S::holdUntilStop()}});
    rig.startAndSettle();
    rig.monitor->watch(rig.session);
    rig.feed(0.01F, 1);
    rig.executor.advanceBy(Duration::seconds(6));
    EXPECT_EQ(rig.monitor->status(), Status::stalled(CaptureHealth::StallReason::noAudio));
    EXPECT_TRUE(rig.host->alerts.empty());
    EXPECT_TRUE(log.contains("dictation", "capture health: stalled(noAudio)"));
}

TEST(CaptureHealthMonitorTests, StopsWhenTheTakeEndsOrTheSessionGoes) {
    MonitorRig rig;
    rig.make({{S::emit(E::finalized("short"), Duration::seconds(3))}});
    rig.startAndSettle();
    rig.monitor->watch(rig.session);
    rig.executor.advanceBy(Duration::seconds(5));
    ASSERT_EQ(rig.phase(), RecordingPhase::Kind::done);
    const int reads = rig.clockReads;
    rig.executor.advanceBy(Duration::seconds(10));
    EXPECT_EQ(rig.clockReads, reads); // no more passes

    // A watch of a session that is gone stops at the next pass.
    MonitorRig gone;
    gone.make({{S::holdUntilStop()}});
    gone.monitor->watch(gone.session);
    gone.session.reset();
    gone.executor.advanceBy(Duration::seconds(2));
    const int after = gone.clockReads;
    gone.executor.advanceBy(Duration::seconds(10));
    EXPECT_EQ(gone.clockReads, after);
}

// The loop holds the monitor weakly and ends with it: nothing wakes up once it is gone.
TEST(CaptureHealthMonitorTests, TheLoopEndsWithItsMonitor) {
    MonitorRig rig;
    rig.make({{S::holdUntilStop()}});
    rig.startAndSettle();
    rig.monitor->watch(rig.session);
    rig.executor.advanceBy(Duration::seconds(3));
    const int reads = rig.clockReads;
    EXPECT_GT(reads, 1);
    std::weak_ptr<CaptureHealthMonitor> weak = rig.monitor;
    rig.monitor.reset();
    EXPECT_TRUE(weak.expired());
    rig.executor.runUntilIdle(); // the cancelled loop winds down
    // At most the stale timer of its last sleep fires; a loop still running would wake 60 times.
    EXPECT_LE(rig.executor.advanceBy(Duration::seconds(60)), 1U);
    EXPECT_EQ(rig.clockReads, reads);
}

TEST(CaptureHealthMonitorTests, WithoutItsOwnLoopTheOwnerTicks) {
    MonitorRig rig;
    rig.monitor = std::make_shared<CaptureHealthMonitor>(
        CaptureHealthMonitor::Parts{.alerting = rig.host,
                                    .levels = &rig.levels,
                                    .clock = [&rig] { return rig.clock->now(); },
                                    .isEnabled = [] { return true; },
                                    .automaticallyTick = false,
                                    .mainExecutor = &rig.executor});
    rig.make({{S::holdUntilStop()}});
    rig.startAndSettle();
    rig.monitor->watch(rig.session);
    rig.levels.ingest(0.01F);
    rig.monitor->tick();
    rig.executor.advanceBy(Duration::seconds(30));
    EXPECT_TRUE(rig.host->alerts.empty()); // nobody ticked
    rig.monitor->tick();
    EXPECT_EQ(rig.host->alerts, std::vector{Alert::stopped("No audio for 5 s")});
}

} // namespace
} // namespace orlune
