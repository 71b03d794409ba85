// The session driver: one run at a time, and a run's end never clears a later run.

#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
#include "tests/OrluneFeatures/Fakes/SessionRig.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testsupport::SessionRig;
using E = TranscriptEvent;
using S = testsupport::ScriptedTranscriber;
using Kind = RecordingPhase::Kind;

// Records every onFinish call.
struct Finishes {
    // Holds one entry per finished run, with nullopt for a run that gave no record.
    std::vector<std::optional<Dictation>> calls;
    // Whether the driver still held a run while onFinish ran.
    std::vector<bool> runningDuring;
    // Must be set before a run ends, because each callback asks it whether a run is still held.
    std::shared_ptr<DictationSessionDriver> driver;

    // The callback keeps a plain pointer to this object, so the object must outlive every run
    // started with it.
    DictationSessionDriver::OnFinish callback() {
        return [this](std::optional<Dictation> record) { return record_(this, std::move(record)); };
    }

private:
    // A static coroutine that takes the pointer as a parameter, so its frame has its own copy. A
    // coroutine lambda would instead read its capture from the closure, which may be gone by the
    // time the body runs.
    static Task<void> record_(Finishes* self, std::optional<Dictation> record) {
        self->runningDuring.push_back(self->driver->isRunning());
        self->calls.push_back(std::move(record));
        co_return;
    }
};

// Joins the session fakes to a driver on the same executor, so draining it advances the driver's
// task and the session together. Changes of the driver's run are counted from the beginning.
struct DriverRig : SessionRig {
    std::shared_ptr<DictationSessionDriver> driver =
        std::make_shared<DictationSessionDriver>(executor);
    Finishes finishes;
    int runChanges = 0;
    Subscription runSubscription =
        driver->observe(DictationSessionDriver::Property::run, [this] { ++runChanges; });
    DriverRig() { finishes.driver = driver; }
    // Cancels a run that a test left open while the driver, the callback's target and the executor
    // still exist.
    ~DriverRig() { driver->cancel(); }
};

TEST(DriverTests, RunsATakeAndClearsTheRunAfterOnFinish) {
    DriverRig rig;
    rig.make({{S::emit(E::finalized("hello"))}});
    ASSERT_TRUE(rig.driver->start(rig.session, rig.finishes.callback()));
    EXPECT_TRUE(rig.driver->isRunning());
    EXPECT_EQ(rig.driver->session(), rig.session);
    EXPECT_EQ(rig.phase(), Kind::idle); // the task runs only after start returned
    rig.executor.runUntilIdle();
    ASSERT_EQ(rig.finishes.calls.size(), 1U);
    ASSERT_TRUE(rig.finishes.calls[0]);
    EXPECT_EQ(rig.finishes.calls[0]->rawText, "hello");
    // The run is still held while onFinish executes and is cleared only afterwards, so a new start
    // from inside the callback would find the driver busy.
    EXPECT_EQ(rig.finishes.runningDuring, std::vector<bool>{true});
    EXPECT_FALSE(rig.driver->isRunning());
    // One change sets the run at the start and one clears it at the end.
    EXPECT_EQ(rig.runChanges, 2);
}

TEST(DriverTests, RefusesASecondRunAndASessionThatIsNotIdle) {
    DriverRig rig;
    rig.make({{S::emit(E::finalized("one"))}});
    ASSERT_TRUE(rig.driver->start(rig.session, rig.finishes.callback()));
    auto other = std::make_shared<DictationSession>(
        DictationSession::Parts{.transcriber = rig.transcriber,
                                .refiner = rig.refiner,
                                .store = rig.store,
                                .clock = rig.clock,
                                .interruptionResume = rig.interruptionResume});
    // The other session is idle and could run; it is refused because the driver already holds a
    // run, which stays untouched.
    EXPECT_FALSE(rig.driver->start(other, rig.finishes.callback()));
    EXPECT_EQ(rig.driver->session(), rig.session);
    rig.executor.runUntilIdle();
    ASSERT_EQ(rig.phase(), Kind::done);
    // A done session that was not reset.
    EXPECT_FALSE(rig.driver->start(rig.session, rig.finishes.callback()));
    EXPECT_FALSE(rig.driver->isRunning());
}

TEST(DriverTests, CancelBeforeTheFirstStepStillCallsOnFinishAndNeverStartsTheSession) {
    DriverRig rig;
    rig.make({{S::emit(E::finalized("never"))}});
    ASSERT_TRUE(rig.driver->start(rig.session, rig.finishes.callback()));
    // Releases the run at once, before its task has taken a step. The task still runs when the
    // executor is drained, and reports nullopt without touching the transcriber.
    rig.driver->cancel();
    EXPECT_FALSE(rig.driver->isRunning());
    rig.executor.runUntilIdle();
    ASSERT_EQ(rig.finishes.calls.size(), 1U);
    EXPECT_FALSE(rig.finishes.calls[0]);
    EXPECT_EQ(rig.session->state(), RecordingState{});
    EXPECT_EQ(rig.transcriber->transcribes, 0);
}

// The stale-run guard: the first run's late clean-up finds another run's id and leaves it.
TEST(DriverTests, ALateEndOfACancelledRunLeavesTheNewRunInPlace) {
    DriverRig rig;
    rig.make({{S::holdUntilStop()}});
    ASSERT_TRUE(rig.driver->start(rig.session, rig.finishes.callback()));
    rig.executor.runUntilIdle();
    ASSERT_EQ(rig.phase(), Kind::listening);
    rig.driver->cancel();
    EXPECT_FALSE(rig.driver->isRunning());
    EXPECT_TRUE(rig.finishes.calls.empty()); // the cancelled task has not ended yet

    // Has its own transcriber and script, so the two sessions cannot take steps from each other.
    auto next = std::make_shared<DictationSession>(DictationSession::Parts{
        .transcriber = std::make_shared<S>(rig.executor, std::vector<S::Run>{{S::holdUntilStop()}}),
        .refiner = rig.refiner,
        .store = rig.store,
        .clock = rig.clock,
        .interruptionResume = rig.interruptionResume});
    // Started before the executor runs again, so the cancelled task ends while the new run is
    // already in place. A clean-up that cleared whatever run it found would drop this one.
    ASSERT_TRUE(rig.driver->start(next, rig.finishes.callback()));
    rig.executor.runUntilIdle();
    ASSERT_EQ(rig.finishes.calls.size(), 1U); // the first run ended, with no record
    EXPECT_FALSE(rig.finishes.calls[0]);
    EXPECT_EQ(rig.session->state(), RecordingState{});
    EXPECT_TRUE(rig.driver->isRunning());
    EXPECT_EQ(rig.driver->session(), next);
    EXPECT_EQ(next->state().phase.kind(), Kind::listening);
    // Lets the held stream go, so the second run ends normally and clears itself, as its own id
    // still matches.
    next->finish();
    rig.executor.runUntilIdle();
    EXPECT_FALSE(rig.driver->isRunning());
}

TEST(DriverTests, FinishReachesTheSessionOnlyWhileItCanStillListen) {
    DriverRig rig;
    EXPECT_FALSE(rig.driver->finish()); // no run
    // The script reports transcribing and then waits for a stop, which keeps the take in that
    // phase. There a finish through the driver has no effect and returns false.
    rig.make({{S::emit(E::transcribing()), S::holdUntilStop(), S::emit(E::finalized("text"))}});
    // Holds the take in the finalizing phase until the clock moves on by a second; without the
    // delay, draining would run straight through to done.
    rig.refiner->delay = Duration::seconds(1);
    ASSERT_TRUE(rig.driver->start(rig.session, rig.finishes.callback()));
    rig.executor.runUntilIdle();
    ASSERT_EQ(rig.phase(), Kind::transcribing);
    EXPECT_FALSE(rig.driver->finish());
    // Goes to the session directly, because the driver has just refused to pass the finish on.
    rig.session->finish();
    rig.executor.runUntilIdle();
    ASSERT_EQ(rig.phase(), Kind::finalizing);
    EXPECT_FALSE(rig.driver->finish());
    rig.executor.advanceBy(Duration::seconds(1));
    EXPECT_FALSE(rig.driver->isRunning());
}

// A held shortcut tapped quickly: the release arrives before the run's first step began the
// take. The take still ends instead of listening until the next press.
TEST(DriverTests, AFinishBeforeTheTakeBeganStillEndsIt) {
    DriverRig rig;
    rig.make({{S::emit(E::transcribing()), S::holdUntilStop(), S::emit(E::finalized("text"))}});
    ASSERT_TRUE(rig.driver->start(rig.session, rig.finishes.callback()));
    // A session clears its stop request when a take starts, so this early finish has to outlast
    // that start. It then releases the scripted wait, and "text" becomes the record.
    EXPECT_TRUE(rig.driver->finish()); // still idle
    rig.executor.runUntilIdle();
    EXPECT_FALSE(rig.driver->isRunning());
    ASSERT_EQ(rig.finishes.calls.size(), 1U);
    ASSERT_TRUE(rig.finishes.calls[0]);
    EXPECT_EQ(rig.finishes.calls[0]->rawText, "text");
}

// A finish left for a run that was cancelled before it began never ends a later take.
TEST(DriverTests, AFinishForACancelledRunDoesNotEndTheNextTake) {
    DriverRig rig;
    // One scripted run is enough for two starts, because the first is cancelled before it reaches
    // the transcriber.
    rig.make({{S::holdUntilStop(), S::emit(E::finalized("later"))}});
    ASSERT_TRUE(rig.driver->start(rig.session, rig.finishes.callback()));
    EXPECT_TRUE(rig.driver->finish());
    rig.driver->cancel();
    // Lets the cancelled run end completely, so that anything it left behind would be met by the
    // next start.
    rig.executor.runUntilIdle();
    ASSERT_TRUE(rig.driver->start(rig.session, rig.finishes.callback()));
    rig.executor.runUntilIdle();
    // Had the old finish carried over, the wait would have been released and the take would
    // already be past listening.
    EXPECT_EQ(rig.phase(), Kind::listening);
    EXPECT_TRUE(rig.driver->finish());
    rig.executor.runUntilIdle();
    EXPECT_FALSE(rig.driver->isRunning());
}

TEST(DriverTests, AFailedTakeEndsTheRunAfterOnFinishWithoutARecord) {
    DriverRig rig;
    rig.make({{S::fail(std::runtime_error("no microphone"))}});
    ASSERT_TRUE(rig.driver->start(rig.session, rig.finishes.callback()));
    rig.executor.runUntilIdle();
    ASSERT_EQ(rig.finishes.calls.size(), 1U);
    EXPECT_FALSE(rig.finishes.calls[0]);
    // A failed take ends like a successful one, with the run still held during onFinish; only the
    // missing record differs.
    EXPECT_EQ(rig.finishes.runningDuring, std::vector<bool>{true});
    EXPECT_FALSE(rig.driver->isRunning());
    EXPECT_EQ(rig.phase(), Kind::failed);
}

TEST(DriverTests, CancellingDuringATakeAbandonsItAndStillCallsOnFinish) {
    DriverRig rig;
    // Final text has already arrived, which a mid-stream failure would have kept. A cancellation
    // discards it together with the audio.
    rig.make({{S::emit(E::finalized("half")), S::holdUntilStop()}});
    ASSERT_TRUE(rig.driver->start(rig.session, rig.finishes.callback()));
    rig.executor.runUntilIdle();
    rig.driver->cancel();
    EXPECT_FALSE(rig.driver->isRunning());
    rig.executor.runUntilIdle();
    ASSERT_EQ(rig.finishes.calls.size(), 1U);
    EXPECT_FALSE(rig.finishes.calls[0]);
    // Cancel clears the run at once and onFinish follows later, so here the callback finds no run,
    // unlike after a take that ended by itself.
    EXPECT_EQ(rig.finishes.runningDuring, std::vector<bool>{false});
    EXPECT_EQ(rig.session->state(), RecordingState{});
    EXPECT_EQ(rig.audioFiles(), 0U);
}

} // namespace
} // namespace orlune
