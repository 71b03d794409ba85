// The recording coordinator: one lease at a time, held weakly.

#include "Core/Audio/LiveAudioLevel.hpp"
#include "OrluneFeatures/Health/CaptureHealthMonitor.hpp"
#include "OrluneFeatures/Session/RecordingCoordinator.hpp"
#include "tests/OrluneFeatures/Fakes/SessionRig.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testsupport::SessionRig;
using S = testsupport::ScriptedTranscriber;
using Property = RecordingCoordinator::Property;

// Adds a coordinator to the session fakes, with a count of the sessions made and a log of its
// notifications. The counter and the log are declared before the coordinator because its factory
// and the observers write to them.
struct CoordinatorRig : SessionRig {
    int made = 0;
    std::vector<Property> coordinatorChanges;
    // Runs when a lease needs a new session. The transcriber gets an empty script because these
    // tests lease sessions without starting a take.
    RecordingCoordinator coordinator{[this] {
        ++made;
        return std::make_shared<DictationSession>(DictationSession::Parts{
            .transcriber = std::make_shared<S>(executor, std::vector<S::Run>{}),
            .refiner = refiner,
            .store = store,
            .clock = clock,
            .interruptionResume = interruptionResume});
    }};
    // Subscribes while the rig is being built, so the first lease is already logged. Being the
    // last member, the subscriptions are dropped before the coordinator and the log they refer to.
    std::vector<Subscription> watching = [this] {
        std::vector<Subscription> all;
        for (const Property p : {Property::activeSession, Property::leased, Property::health}) {
            all.push_back(coordinator.observe(p, [this, p] { coordinatorChanges.push_back(p); }));
        }
        return all;
    }();
};

TEST(CoordinatorTests, OneLeaseAtATime) {
    CoordinatorRig rig;
    EXPECT_FALSE(rig.coordinator.hasLeasedSession());
    std::shared_ptr<DictationSession> first = rig.coordinator.lease();
    std::shared_ptr<DictationSession> again = rig.coordinator.lease();
    EXPECT_EQ(first, again);
    EXPECT_EQ(rig.made, 1);
    EXPECT_TRUE(rig.coordinator.hasLeasedSession());
    EXPECT_EQ(rig.coordinator.activeSession(), first);
    // Two leases gave only one pair of notifications, in this order: the second lease returned the
    // same session and changed nothing.
    EXPECT_EQ(rig.coordinatorChanges, (std::vector{Property::activeSession, Property::leased}));

    rig.coordinator.release(first);
    EXPECT_FALSE(rig.coordinator.hasLeasedSession());
    EXPECT_FALSE(rig.coordinator.activeSession());
    // A released session is never leased again, even while it is alive.
    std::shared_ptr<DictationSession> second = rig.coordinator.lease();
    // The first session is still held here, so its address cannot have been reused and the
    // comparison really proves a new object.
    EXPECT_NE(second, first);
    EXPECT_EQ(rig.made, 2);
}

TEST(CoordinatorTests, ReleasingAnotherSessionChangesNothing) {
    CoordinatorRig rig;
    std::shared_ptr<DictationSession> old = rig.coordinator.lease();
    rig.coordinator.release(old);
    std::shared_ptr<DictationSession> current = rig.coordinator.lease();
    // Forgets the notifications of the two leases and the release above, so that the final check
    // covers only the two releases below.
    rig.coordinatorChanges.clear();
    // This session did hold the lease once, but a newer one has it now. The other case, further
    // down, is a session that the coordinator never made.
    rig.coordinator.release(old);
    auto elsewhere = std::make_shared<DictationSession>(DictationSession::Parts{
        .transcriber = std::make_shared<S>(rig.executor, std::vector<S::Run>{}),
        .refiner = rig.refiner,
        .store = rig.store,
        .clock = rig.clock,
        .interruptionResume = rig.interruptionResume});
    rig.coordinator.release(elsewhere);
    EXPECT_TRUE(rig.coordinator.hasLeasedSession());
    EXPECT_EQ(rig.coordinator.activeSession(), current);
    EXPECT_TRUE(rig.coordinatorChanges.empty());
}

TEST(CoordinatorTests, TheLeaseEndsWhenTheLastHolderLetsGo) {
    CoordinatorRig rig;
    std::shared_ptr<DictationSession> held = rig.coordinator.lease();
    // Drops the only strong reference. The coordinator does not keep the session alive, so the
    // lease is over without a call to release, and the next lease makes a second session.
    held.reset();
    EXPECT_FALSE(rig.coordinator.hasLeasedSession());
    EXPECT_FALSE(rig.coordinator.activeSession());
    std::shared_ptr<DictationSession> fresh = rig.coordinator.lease();
    EXPECT_TRUE(fresh);
    EXPECT_EQ(rig.made, 2);
    EXPECT_TRUE(rig.coordinator.hasLeasedSession());
}

TEST(CoordinatorTests, AnAttachedMonitorWatchesEachNewSessionOnce) {
    // Ignores every alert, since the test only cares about when watching begins.
    struct Host final : CaptureAlerting {
        void requestPermission() override {}
        void present(const CaptureHealth::Alert&) override {}
    };
    CoordinatorRig rig;
    LiveAudioLevel levels(32);
    // Stands in for a direct sign of watching: the monitor reads its clock when it begins to watch
    // a session. Automatic ticking is turned off below, so that ticks do not add reads of their
    // own.
    int clockReads = 0;
    auto monitor = std::make_shared<CaptureHealthMonitor>(
        CaptureHealthMonitor::Parts{.alerting = std::make_shared<Host>(),
                                    .levels = &levels,
                                    .clock =
                                        [&clockReads] {
                                            ++clockReads;
                                            return Date();
                                        },
                                    .isEnabled = [] { return true; },
                                    .automaticallyTick = false,
                                    .mainExecutor = &rig.executor});
    std::shared_ptr<DictationSession> before = rig.coordinator.lease();
    // Attached while a session is already leased. The count stays at 0 here and after leasing that
    // same session again, and reaches 1 only when the release below lets a new session be made.
    rig.coordinator.setHealth(monitor);
    EXPECT_EQ(clockReads, 0); // the active session is not handed over
    std::shared_ptr<DictationSession> same = rig.coordinator.lease();
    EXPECT_EQ(clockReads, 0);
    rig.coordinator.release(same);
    std::shared_ptr<DictationSession> next = rig.coordinator.lease();
    EXPECT_EQ(clockReads, 1); // watch reads the clock once
    rig.coordinator.release(next);
    EXPECT_EQ(monitor->status(), CaptureHealth::Status::healthy());
}

} // namespace
} // namespace orlune
