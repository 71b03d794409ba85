/*
 * Exercises the slot that admits one take at a time and passes stops and cancellation on to it. A
 * take is a coroutine that slot.start launches on the manual executor; it writes to the stream
 * that start returns, and a listener drains that stream into an outcome. A shared TakeLog tells
 * the test which run the take was given and how far it came. Held takes wait on a CompletionSource
 * so the test can act in the middle of them, and endTake with the take's own run frees the slot
 * for the next start.
 */
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Capture/LiveTakeSlot.hpp"
#include "tests/Support/Speech/TranscriptOutcome.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune {
namespace {

using testsupport::drainTranscript;
using testsupport::orluneErrorOf;
using testsupport::TranscriptOutcome;
using TakeRun = LiveTakeSlot::Run;
using Cancelling = LiveTakeSlot::Cancelling;

constexpr const char* kBusy = "A take is already running.";

// What one scripted take saw.
struct TakeLog {
    // Filled when the slot calls the take's factory, so a test may dereference it only after a
    // start that was accepted.
    std::optional<TakeRun> run;
    std::vector<std::string> calls;
    bool cancelledAfterFinish = false;
};

// Holds the take open until `release` resolves, then finishes its stream with one event.
Task<void> heldTake(std::shared_ptr<TakeLog> log, CompletionSource<void> release,
                    Continuation<TranscriptEvent> continuation) {
    // The parameters are taken by value because they must live in the coroutine's frame across the
    // wait below. A reference could outlast the caller's object.
    log->calls.push_back("started");
    co_await release.completion();
    continuation.yield(TranscriptEvent::finalized("done"));
    continuation.finish();
    // Read after finish(), because in one of the two modes that finish is itself what cancels the
    // task.
    log->cancelledAfterFinish = isCancelled();
}

// Stands for the work that produces a take's ending. With a null `failure` it returns an event;
// otherwise the exception leaves the coroutine after "record" has been noted.
Task<TranscriptEvent> recorded(std::shared_ptr<TakeLog> log, std::exception_ptr failure) {
    log->calls.push_back("record");
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return TranscriptEvent::finalized("words");
}

// Only its place in the order of calls matters, so the exception is not looked at.
Task<void> noted(std::shared_ptr<TakeLog> log, std::exception_ptr) {
    log->calls.push_back("onFailure");
    co_return;
}

class LiveTakeSlotTest : public ::testing::Test {
protected:
    // Some tests leave a take waiting on a source that nobody resolves. Cancelling the listeners
    // ends those takes, and running the executor lets the coroutines unwind while the slot and the
    // executor still exist.
    void TearDown() override {
        for (const Handle<TranscriptOutcome>& h : listeners) {
            h.cancel();
        }
        executor.runUntilIdle();
    }

    // Starts a take held open until `release` resolves, with a listener draining its stream.
    Handle<TranscriptOutcome> startHeld(std::shared_ptr<TakeLog> log,
                                        CompletionSource<void> release,
                                        Cancelling cancelling = Cancelling::onAnyEnd) {
        // The factory copies `log` and `release` and passes them on by value, so the take does not
        // depend on this function's locals after it returns.
        Stream<TranscriptEvent> stream =
            slot.start(executor, kBusy, cancelling,
                       [log, release](TakeRun run, Continuation<TranscriptEvent> continuation) {
                           log->run = run;
                           return heldTake(log, release, continuation);
                       });
        listeners.push_back(spawn(executor, drainTranscript(std::move(stream))));
        return listeners.back();
    }

    ManualExecutor executor;
    LiveTakeSlot slot;
    std::vector<Handle<TranscriptOutcome>> listeners;
};

TEST_F(LiveTakeSlotTest, ASecondTakeWhileOneRunsIsRefusedAndTheFirstKeepsItsStop) {
    const auto first = std::make_shared<TakeLog>();
    const CompletionSource<void> release;
    const Handle<TranscriptOutcome> running = startHeld(first, release);
    executor.runUntilIdle();
    EXPECT_TRUE(slot.isActive());
    int stops = 0;
    slot.installStop(*first->run, [&stops] { ++stops; });

    const auto second = std::make_shared<TakeLog>();
    // The refusal arrives as an error on the returned stream, not as an exception from start. The
    // unresolved source does no harm, because the refused take's body never runs.
    const Handle<TranscriptOutcome> refused = startHeld(second, CompletionSource<void>());
    executor.runUntilIdle();
    ASSERT_TRUE(refused.done());
    EXPECT_EQ(orluneErrorOf(refused.get().error), OrluneError::transcriberUnavailable(kBusy));
    EXPECT_TRUE(second->calls.empty());

    // Arming the next run while one runs would drop the running take's stop.
    slot.beginRun();
    // Must still reach the first take's action: neither the refused start nor the extra beginRun
    // may have replaced it.
    slot.requestStop();
    EXPECT_EQ(stops, 1);

    release.resolve();
    executor.runUntilIdle();
    // Passes the run of the take being ended, so the slot can tell which take is giving it up.
    slot.endTake(*first->run);
    EXPECT_FALSE(slot.isActive());
    ASSERT_TRUE(running.done());
    EXPECT_EQ(running.get().events, std::vector{TranscriptEvent::finalized("done")});
}

TEST_F(LiveTakeSlotTest, AStopAskedBeforeTheTakeInstallsItsActionRunsAtInstall) {
    slot.beginRun();
    // No take exists yet, so the request is remembered for the run that beginRun armed.
    slot.requestStop();
    const auto log = std::make_shared<TakeLog>();
    const CompletionSource<void> release;
    startHeld(log, release);
    int stops = 0;
    // `log->run` is read without running the executor, so start has to call the factory right
    // away. The remembered stop then runs the action inside installStop, and `stops` is 1 as soon
    // as it returns.
    slot.installStop(*log->run, [&stops] { ++stops; });
    EXPECT_EQ(stops, 1);
    // A run ended takes no more stops.
    slot.endTake(*log->run);
    // With the run ended, neither this install nor the request after it may run the action, so the
    // count stays at 1.
    slot.installStop(*log->run, [&stops] { ++stops; });
    slot.requestStop();
    EXPECT_EQ(stops, 1);
    release.resolve();
}

TEST_F(LiveTakeSlotTest, TheTakesOwnFinishCancelsItsTaskOnlyWhenEveryEndCancels) {
    struct Case {
        Cancelling cancelling;
        bool cancelled;
    };
    // Both takes finish their stream themselves while the listener is still there. onAnyEnd treats
    // that finish as a reason to cancel the task; onConsumerCancel does not.
    for (const Case c :
         {Case{Cancelling::onAnyEnd, true}, Case{Cancelling::onConsumerCancel, false}}) {
        SCOPED_TRACE(static_cast<int>(c.cancelling));
        const auto log = std::make_shared<TakeLog>();
        const CompletionSource<void> release;
        startHeld(log, release, c.cancelling);
        // Lets the take reach its wait, so that the release below resumes a take that is already
        // held.
        executor.runUntilIdle();
        release.resolve();
        executor.runUntilIdle();
        EXPECT_EQ(log->cancelledAfterFinish, c.cancelled);
        // Needed before the next round, whose start would otherwise be refused as busy.
        slot.endTake(*log->run);
    }
}

TEST_F(LiveTakeSlotTest, AConsumerThatStopsListeningCancelsTheTakeInEitherMode) {
    for (const Cancelling cancelling : {Cancelling::onAnyEnd, Cancelling::onConsumerCancel}) {
        SCOPED_TRACE(static_cast<int>(cancelling));
        const auto log = std::make_shared<TakeLog>();
        // Nobody keeps or resolves this source, so only cancellation can end the take.
        const Handle<TranscriptOutcome> listener =
            startHeld(log, CompletionSource<void>(), cancelling);
        executor.runUntilIdle();
        // Ends the consumer's side of the stream, which must reach the take through the slot in
        // both modes.
        listener.cancel();
        executor.runUntilIdle();
        // The held take ends through its cancelled wait, never reaching its own finish.
        EXPECT_EQ(log->calls, std::vector<std::string>{"started"});
        EXPECT_FALSE(log->cancelledAfterFinish);
        slot.endTake(*log->run);
    }
}

TEST_F(LiveTakeSlotTest, AnEndingIsDeliveredAfterTheSlotIsFreedAndAFailureAfterItsHandling) {
    struct Case {
        std::string name;
        std::exception_ptr failure;
        std::vector<std::string> calls;
        std::vector<TranscriptEvent> events;
    };
    // A success records and then frees the slot; a failure passes through its handler in between.
    // The listener receives the event in the first case and only the error in the second.
    const std::vector<Case> cases = {
        {"ending", nullptr, {"record", "endTake"}, {TranscriptEvent::finalized("words")}},
        {"failure",
         std::make_exception_ptr(std::runtime_error("no file")),
         {"record", "onFailure", "endTake"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto log = std::make_shared<TakeLog>();
        Stream<TranscriptEvent> stream =
            slot.start(executor, kBusy, Cancelling::onAnyEnd,
                       [&](TakeRun run, Continuation<TranscriptEvent> continuation) {
                           // The two callbacks run after this factory has returned, so they copy
                           // `log` and `run`; a reference to the parameter `run` would dangle by
                           // then.
                           return LiveTakeSlot::deliverEnding(
                               recorded(log, c.failure),
                               [log](std::exception_ptr failure) { return noted(log, failure); },
                               [this, log, run] {
                                   log->calls.push_back("endTake");
                                   slot.endTake(run);
                               },
                               continuation);
                       });
        const Handle<TranscriptOutcome> listener =
            spawn(executor, drainTranscript(std::move(stream)));
        executor.runUntilIdle();
        ASSERT_TRUE(listener.done());
        EXPECT_EQ(log->calls, c.calls);
        EXPECT_EQ(listener.get().events, c.events);
        EXPECT_EQ(static_cast<bool>(listener.get().error), static_cast<bool>(c.failure));
        // The test never calls endTake itself, so the slot is free only because deliverEnding ran
        // the callback. If it had not, the second case would be refused as busy.
        EXPECT_FALSE(slot.isActive());
    }
}

} // namespace
} // namespace orlune
