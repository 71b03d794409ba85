/*
 * Races scripted work against a time budget on a hand-driven clock and checks which event decides
 * the outcome: a value, a failure, the deadline or the caller's cancellation. A scripted step
 * becomes a task, the race wraps that task, and spawning it on the executor gives a handle to
 * query. Virtual time moves only when a test advances the executor, so limits can be checked to
 * the millisecond without real waiting. The generator's record then shows whether the losing work
 * was cancelled. Further tests cover the text taken from exceptions and the variant that keeps
 * only a value.
 */
#include "Cleanup/Timing/TimeoutRace.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Net/URLError.hpp"
#include "tests/Cleanup/Fakes/ScriptedGenerator.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testsupport::ScriptedGenerator;
using Outcome = TimeoutRace::Outcome<std::string>;
using Kind = Outcome::Kind;

// The timing cases sit around this limit: an answer at 2,999 ms wins, while one due at 4 s loses
// and the race ends at exactly 3 s.
constexpr Duration kBudget = Duration::seconds(3);

// The race over one scripted generation, with the generator's record to inspect.
struct Race {
    // Members are destroyed in reverse order, so being declared first keeps the executor alive
    // until both handles and the generator are gone.
    ManualExecutor executor;
    std::shared_ptr<ScriptedGenerator> generator;
    // Just one of the two handles is filled by the constructor. The other stays
    // default-constructed, and done() uses valid() to tell which one is in use.
    Handle<Outcome> outcome;
    Handle<std::optional<std::string>> result;

    // The generator must exist before the body runs, because work() hands it to the task being
    // spawned. With textOnly the race goes through firstResult and fills result; otherwise it goes
    // through firstOutcome and fills outcome.
    explicit Race(ScriptedGenerator::Step step, bool textOnly = false)
        : generator(std::make_shared<ScriptedGenerator>(std::vector{std::move(step)})) {
        if (textOnly) {
            result = spawn(executor, TimeoutRace::firstResult(kBudget, work()));
        } else {
            outcome = spawn(executor, TimeoutRace::firstOutcome(kBudget, work()));
        }
    }
    Task<std::string> work() { return generateWith(generator, "s", "u", "raw"); }
    bool done() const { return outcome.valid() ? outcome.done() : result.done(); }
};

struct TimingCase {
    std::string label;
    ScriptedGenerator::Step step;
    // Virtual time by which the race must have ended, and not before.
    Duration endsAt;
    Outcome expected;
    // How many generator calls must have been cancelled: 1 where the budget beats the work, 0
    // where the work ended by itself with a value or an error.
    int cancelledOperations;
};

class TimeoutRaceTiming : public ::testing::TestWithParam<TimingCase> {};

// The first runUntilIdle starts the race without moving the clock. A case with a zero endsAt must
// be over by then; the others are stepped to one millisecond before their end and then over it.
TEST_P(TimeoutRaceTiming, EndsWithTheFirstEventInVirtualTime) {
    const TimingCase& c = GetParam();
    Race race(c.step);
    race.executor.runUntilIdle();
    // For an end at 2,999 ms the clock first moves 2,998 ms, where the race must still be running,
    // and then 1 ms more, where it must be done. This catches an end that is too early as well as
    // one that is too late.
    if (c.endsAt > Duration{}) {
        race.executor.advanceBy(c.endsAt - Duration::milliseconds(1));
        EXPECT_FALSE(race.done());
        race.executor.advanceBy(Duration::milliseconds(1));
    }
    ASSERT_TRUE(race.done());
    EXPECT_EQ(race.outcome.get(), c.expected);
    // Let the losers wind down, then check that nothing is left behind.
    race.executor.advanceBy(Duration::seconds(100'000));
    EXPECT_EQ(race.generator->record().cancelled, c.cancelledOperations);
    // A timer still pending here would mean that the deadline or the scripted delay had outlived
    // the race.
    EXPECT_FALSE(race.executor.nextTimer().has_value());
}

// GoogleTest builds each test's name from the label, so labels must be unique within the suite and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeoutRaceTiming,
    ::testing::Values(TimingCase{"workFinishesFirst",
                                 ScriptedGenerator::answer("done", Duration::milliseconds(2'999)),
                                 Duration::milliseconds(2'999), Outcome::makeValue("done"), 0},
                      TimingCase{"immediateValue", ScriptedGenerator::answer("done"), Duration{},
                                 Outcome::makeValue("done"), 0},
                      TimingCase{"immediateFailure", ScriptedGenerator::fail("Rate limited."),
                                 Duration{}, Outcome::makeFailure("Rate limited."), 0},
                      TimingCase{"lateFailure",
                                 ScriptedGenerator::fail("Bad key.", Duration::seconds(1)),
                                 Duration::seconds(1), Outcome::makeFailure("Bad key."), 0},
                      TimingCase{"budgetExpiresFirst", ScriptedGenerator::hang(), kBudget,
                                 Outcome::timedOut(), 1},
                      TimingCase{"workJustTooLate",
                                 ScriptedGenerator::answer("late", Duration::seconds(4)), kBudget,
                                 Outcome::timedOut(), 1}),
    [](const ::testing::TestParamInfo<TimingCase>& p) { return p.param.label; });

struct DescriptionCase {
    std::string label;
    std::exception_ptr error;
    std::string expected;
};

class TimeoutRaceFailureText : public ::testing::TestWithParam<DescriptionCase> {};

// The co_return is never reached, but it makes this function a coroutine. Without it the exception
// would leave the call itself, before spawn had a task, instead of being raised inside the work
// that the race observes.
Task<std::string> throwing(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return std::string();
}

// The failure text reaches the user (a polish report, a reshape error), so an error's own
// description is preferred to its diagnostic what().
TEST_P(TimeoutRaceFailureText, CarriesTheUserFacingDescription) {
    ManualExecutor executor;
    Handle<Outcome> outcome =
        spawn(executor, TimeoutRace::firstOutcome(kBudget, throwing(GetParam().error)));
    executor.runUntilIdle();
    ASSERT_TRUE(outcome.done());
    EXPECT_EQ(outcome.get(), Outcome::makeFailure(GetParam().expected));
}

// The three cases show where the text comes from: an error with its own description yields "Bad
// API key." and not "HTTP 401", a URLError yields the description for its code and not the curl
// text, and a plain exception has only what() to offer.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeoutRaceFailureText,
    ::testing::Values(DescriptionCase{"ownDescription",
                                      std::make_exception_ptr(testsupport::ScriptedError(
                                          "HTTP 401", std::string("Bad API key."))),
                                      "Bad API key."},
                      DescriptionCase{
                          "transportError",
                          std::make_exception_ptr(URLError(URLError::Code::cannotConnectToHost,
                                                           "curl: connection refused")),
                          URLError::descriptionFor(URLError::Code::cannotConnectToHost)},
                      DescriptionCase{"plainException",
                                      std::make_exception_ptr(std::runtime_error("Rate limited.")),
                                      "Rate limited."}),
    [](const ::testing::TestParamInfo<DescriptionCase>& p) { return p.param.label; });

// The hanging step raises its error only when it is cancelled, which the deadline causes. The
// outcome was settled by the deadline, so that later error must not replace timedOut.
TEST(TimeoutRace, FailureRaisedAfterTheDeadlineIsDropped) {
    ScriptedGenerator::Step step = ScriptedGenerator::hang();
    step.errorOnCancel = "The request was cancelled.";
    Race race(step);
    race.executor.advanceBy(kBudget);
    ASSERT_TRUE(race.done());
    EXPECT_EQ(race.outcome.get(), Outcome::timedOut());
}

// The cancel comes 1 s into a 3 s budget, and runUntilIdle does not move the clock. The race can
// therefore only be done because of the cancel, not because the deadline arrived.
TEST(TimeoutRace, CancelledCallerResumesAtOnceAndCancelsTheWork) {
    Race race(ScriptedGenerator::hang());
    race.executor.advanceBy(Duration::seconds(1));
    race.outcome.cancel();
    race.executor.runUntilIdle();
    ASSERT_TRUE(race.done());
    EXPECT_EQ(race.outcome.get(), Outcome::cancelled());
    EXPECT_EQ(race.generator->record().cancelled, 1);
}

TEST(TimeoutRace, CancelledCallerIsNotReportedAsTheOperationsFailure) {
    // The operation answers its cancellation with an error of its own, as an HTTP client does.
    ScriptedGenerator::Step step = ScriptedGenerator::hang();
    step.errorOnCancel = "cancelled";
    Race race(step);
    race.executor.runUntilIdle();
    race.outcome.cancel();
    race.executor.runUntilIdle();
    EXPECT_EQ(race.outcome.get(), Outcome::cancelled());
}

// Here the cancel precedes the first run of the executor, so the race begins with its caller
// already cancelled. The clock stays at zero, which rules out both the answer due at 1 s and the
// deadline.
TEST(TimeoutRace, CallerCancelledBeforeTheRaceStartsGetsCancelled) {
    ManualExecutor executor;
    auto generator = std::make_shared<ScriptedGenerator>(
        std::vector{ScriptedGenerator::answer("x", Duration::seconds(1))});
    Handle<Outcome> outcome =
        spawn(executor, TimeoutRace::firstOutcome(kBudget, generateWith(generator, "s", "u", "r")));
    outcome.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(outcome.done());
    EXPECT_EQ(outcome.get(), Outcome::cancelled());
}

// Answer and deadline both fall at 3 s. Which of them wins is left open; the test only requires
// one complete outcome, read once so that both comparisons look at the same value.
TEST(TimeoutRace, ValueAndDeadlineTogetherResumeOnceWithOne) {
    Race race(ScriptedGenerator::answer("tie", kBudget));
    race.executor.advanceBy(kBudget);
    ASSERT_TRUE(race.done());
    const Outcome outcome = race.outcome.get();
    EXPECT_TRUE(outcome == Outcome::makeValue("tie") || outcome == Outcome::timedOut());
}

TEST(TimeoutRace, ZeroBudgetStillLetsAnImmediateAnswerRace) {
    ManualExecutor executor;
    auto generator = std::make_shared<ScriptedGenerator>();
    Handle<Outcome> outcome = spawn(
        executor, TimeoutRace::firstOutcome(Duration{}, generateWith(generator, "s", "u", "raw")));
    executor.runUntilIdle();
    ASSERT_TRUE(outcome.done());
    // With no time at all, a value, a failure or a timeout is acceptable. Only cancelled is ruled
    // out, since no caller cancelled.
    EXPECT_NE(outcome.get().kind(), Kind::cancelled);
}

struct ResultCase {
    std::string label;
    ScriptedGenerator::Step step;
    // Empty for a timeout and for a failure alike: firstResult does not tell its caller which of
    // the two happened.
    std::optional<std::string> expected;
};

class FirstResultCases : public ::testing::TestWithParam<ResultCase> {};

TEST_P(FirstResultCases, KeepsOnlyAValue) {
    Race race(GetParam().step, true);
    // Ten seconds is past both the 1 s answer and the 3 s budget, so the race must be over in each
    // of the cases.
    race.executor.advanceBy(Duration::seconds(10));
    ASSERT_TRUE(race.done());
    EXPECT_EQ(race.result.get(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstResultCases,
    ::testing::Values(ResultCase{"workFirst", ScriptedGenerator::answer("Hi", Duration::seconds(1)),
                                 "Hi"},
                      ResultCase{"budgetFirst", ScriptedGenerator::hang(), std::nullopt},
                      ResultCase{"failure", ScriptedGenerator::fail("no"), std::nullopt}),
    [](const ::testing::TestParamInfo<ResultCase>& p) { return p.param.label; });

} // namespace
} // namespace orlune
