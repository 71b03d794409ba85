/*
 * Drives a preview model through its states with a hand-stepped executor, a scripted transformer
 * and a counting keep-alive, so no test waits on real time or a real engine. A start or a reset
 * changes the state at once, while the transform itself proceeds as the executor is drained, which
 * is why the tests alternate between calling the model and running it until idle. The shared
 * concern is that a run which was reset, expired or overtaken can no longer change what the model
 * shows, and that its keep-alive ends exactly once.
 */
#include "Core/Transforms/TransformError.hpp"
#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "tests/OrluneFeatures/Fakes/LibraryFixture.hpp"
#include "tests/OrluneFeatures/Reshape/ReshapeFakes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace reshapetest;
using State = TransformPreviewState;

const TextTransform kBullets = TextTransform::layout(TextLayout::bullets);
const TextTransform kSlack = TextTransform::slackMessage();

// A keep-alive that counts begins and ends and can expire its runs.
struct KeepAliveLog {
    // Begun and ended are compared by the tests to show that each keep-alive taken is given back
    // once; expiries are stored in start order, so index 0 belongs to the first run.
    int begun = 0;
    int ended = 0;
    std::vector<std::function<void()>> expiries;
};

class PreviewTest : public ::testing::Test {
protected:
    // Answers what is still pending, so that suspended transforms can finish while the fixture's
    // members exist. Runs that a test already answered are resolved a second time here, so a
    // repeated resolve has to be harmless.
    void TearDown() override {
        for (const auto& run : transformer->runs) {
            run->answer.resolve(TransformResult::text("late"));
        }
        executor.runUntilIdle();
    }

    // Declared first and therefore destroyed last, after the model that was given it.
    ManualExecutor executor;
    std::shared_ptr<ScriptedTransformer> transformer = std::make_shared<ScriptedTransformer>();
    std::shared_ptr<KeepAliveLog> keepAlive = std::make_shared<KeepAliveLog>();
    // Both the begin callback and the end callback it returns share ownership of the log, so they
    // stay valid however long the model keeps them.
    std::shared_ptr<TransformPreviewModel> model = std::make_shared<TransformPreviewModel>(
        transformer,
        [log = keepAlive](std::function<void()> expiry) -> TransformPreviewModel::EndKeepAlive {
            ++log->begun;
            log->expiries.push_back(std::move(expiry));
            return [log] { ++log->ended; };
        },
        executor);

    // Counts runs from 0 in the order they reached the transformer. The executor must have been
    // drained after the start, since at() throws when that run does not exist yet.
    void answer(std::size_t run, std::string text) {
        transformer->runs.at(run)->answer.resolve(TransformResult::text(std::move(text)));
        executor.runUntilIdle();
    }
};

TEST_F(PreviewTest, ARunGoesFromRunningToFinishedAndEndsItsKeepAlive) {
    model->start(kBullets, "one two");
    EXPECT_EQ(model->state(), State::running(kBullets));
    EXPECT_EQ(model->source(), "one two");
    EXPECT_TRUE(model->isActive());
    // The running state above was set by start itself; draining is what is relied on to bring the
    // text to the transformer.
    executor.runUntilIdle();
    ASSERT_EQ(transformer->runs.size(), 1u);
    EXPECT_EQ(transformer->runs[0]->text, "one two");
    answer(0, "- one\n- two");
    EXPECT_EQ(model->state(), State::finished(kBullets, TransformResult::text("- one\n- two")));
    EXPECT_EQ(keepAlive->begun, 1);
    EXPECT_EQ(keepAlive->ended, 1);
    EXPECT_TRUE(model->isActive()) << "a finished preview stays until it is reset";
}

TEST_F(PreviewTest, AStartWhileRunningIsIgnored) {
    model->start(kBullets, "first");
    executor.runUntilIdle();
    // Differs from the first start in both transform and text, so a partial overwrite of either
    // one would show.
    model->start(kSlack, "second");
    executor.runUntilIdle();
    EXPECT_EQ(model->source(), "first");
    EXPECT_EQ(model->state(), State::running(kBullets));
    EXPECT_EQ(transformer->runs.size(), 1u);
}

TEST_F(PreviewTest, ALateResultOfAResetPreviewIsDropped) {
    model->start(kBullets, "text");
    executor.runUntilIdle();
    // Reset ends the keep-alive before the executor runs again. The cancelled task unwinds later
    // and must not end it a second time, hence the repeated check after draining. The source text
    // survives a reset.
    model->reset();
    EXPECT_EQ(model->state(), State::idle());
    EXPECT_EQ(keepAlive->ended, 1) << "ended once, by the reset";
    EXPECT_EQ(model->source(), "text");
    executor.runUntilIdle();
    EXPECT_EQ(transformer->cancelled, 1);
    EXPECT_EQ(model->state(), State::idle());
    EXPECT_EQ(keepAlive->ended, 1);
}

TEST_F(PreviewTest, OnlyTheNewestRunsOutcomeReachesTheState) {
    // A transformer that ignores cancellation and answers late.
    class Stubborn final : public Transforming {
    public:
        // Holds one entry per transform call, so a test can answer the calls in any order.
        std::vector<CompletionSource<TransformResult>> answers;
        TransformAvailability availability(const TextTransform&) const override {
            return TransformAvailability::ready();
        }
        // Not a coroutine itself, so the new answer is recorded as soon as the model calls it, not
        // when the returned task first runs.
        Task<TransformResult> transform(TextTransform, std::string) override {
            answers.emplace_back();
            return late(answers.back());
        }
        // Waits through a separately spawned task, so that cancelling the caller does not cancel
        // the wait. The source is taken by value, which keeps it valid when a later call makes the
        // vector grow.
        static Task<TransformResult> late(CompletionSource<TransformResult> source) {
            Handle<TransformResult> detached = spawn(currentExecutor(), waitFor(std::move(source)));
            co_return co_await detached;
        }
        static Task<TransformResult> waitFor(CompletionSource<TransformResult> source) {
            co_return co_await source.completion();
        }
    };
    auto stubborn = std::make_shared<Stubborn>();
    auto preview = std::make_shared<TransformPreviewModel>(
        stubborn, TransformPreviewModel::noKeepAlive(), executor);
    preview->start(kBullets, "A");
    executor.runUntilIdle();
    preview->reset();
    preview->start(kSlack, "B");
    executor.runUntilIdle();
    ASSERT_EQ(stubborn->answers.size(), 2u);
    // The answers come in reverse order: B finishes the current run, then A arrives for the run
    // that was reset. If the model did not tell the runs apart, the state would end as "from A".
    stubborn->answers[1].resolve(TransformResult::text("from B"));
    executor.runUntilIdle();
    stubborn->answers[0].resolve(TransformResult::text("from A"));
    executor.runUntilIdle();
    EXPECT_EQ(preview->state(), State::finished(kSlack, TransformResult::text("from B")));
}

TEST_F(PreviewTest, AnEngineThatIsNotReadyGoesStraightToSetupWithoutATask) {
    transformer->ready = TransformAvailability::needsTextEngine("Set it up.");
    // The instruction is blank as well, so both checks would refuse this start; the setup state
    // shows which of them comes first.
    model->start(TextTransform::custom("  "), "text");
    EXPECT_EQ(model->state(),
              State::needsSetup(TextTransform::custom("  "),
                                TransformAvailability::needsTextEngine("Set it up.")))
        << "the engine is checked before the instruction";
    executor.runUntilIdle();
    EXPECT_TRUE(transformer->runs.empty());
    EXPECT_EQ(keepAlive->begun, 0);
}

TEST_F(PreviewTest, ABlankInstructionFailsAtOnce) {
    model->start(TextTransform::custom(" \n"), "text");
    // Checked before the executor runs, so the refusal comes from start itself.
    EXPECT_EQ(model->state(),
              State::failed(TextTransform::custom(" \n"), "Write a short instruction first."));
    executor.runUntilIdle();
    EXPECT_TRUE(transformer->runs.empty());
}

TEST_F(PreviewTest, FailuresBecomeFailedOrSetupAndRetryRunsTheSameSourceAgain) {
    model->start(kBullets, "source");
    executor.runUntilIdle();
    // A timeout becomes a failed state with a readable message, whereas the unavailable error
    // further down carries an availability and becomes a setup state.
    transformer->runs[0]->answer.fail(std::make_exception_ptr(TransformError::timedOut()));
    executor.runUntilIdle();
    EXPECT_EQ(model->state(),
              State::failed(kBullets, "Reshaping took too long. Nothing was changed; try again."));

    // Retry takes no arguments: it reuses the remembered text, so the second run receives "source"
    // again.
    model->retry();
    executor.runUntilIdle();
    ASSERT_EQ(transformer->runs.size(), 2u);
    EXPECT_EQ(transformer->runs[1]->text, "source");
    transformer->runs[1]->answer.fail(std::make_exception_ptr(
        TransformError::unavailable(TransformAvailability::needsImageProvider("Add a key."))));
    executor.runUntilIdle();
    EXPECT_EQ(model->state(),
              State::needsSetup(kBullets, TransformAvailability::needsImageProvider("Add a key.")));

    // Reset keeps the source, so it is the idle state that must stop this retry; the run count
    // stays at 2.
    model->reset();
    model->retry();
    executor.runUntilIdle();
    EXPECT_EQ(transformer->runs.size(), 2u) << "no retry while idle";
    EXPECT_FALSE(model->isActive());
}

TEST_F(PreviewTest, AnExpiredKeepAliveFailsTheRunButAnOldOneChangesNothing) {
    model->start(kBullets, "text");
    executor.runUntilIdle();
    model->reset();
    model->start(kSlack, "text");
    executor.runUntilIdle();
    ASSERT_EQ(keepAlive->expiries.size(), 2u);
    // This expiry was handed out for the bullets run, which the reset already ended, so the Slack
    // run must go on.
    keepAlive->expiries[0]();
    EXPECT_EQ(model->state(), State::running(kSlack)) << "an earlier run's expiry is stale";
    keepAlive->expiries[1]();
    EXPECT_EQ(model->state(),
              State::failed(kSlack, "The system paused Orlune in the background before this "
                                    "finished. Nothing was changed; keep Orlune open and try "
                                    "again."));
    executor.runUntilIdle();
    // One cancellation comes from the reset and one from the expiry of the second run.
    EXPECT_EQ(transformer->cancelled, 2);
}

TEST_F(PreviewTest, EqualWritesAnnounceNothing) {
    librarytest::Announcements state(*model, TransformPreviewModel::Property::state);
    librarytest::Announcements source(*model, TransformPreviewModel::Property::source);
    // The model is already idle, so this reset writes an equal state and stays silent.
    model->reset();
    EXPECT_EQ(state.count(), 0);
    transformer->ready = TransformAvailability::needsTextEngine("m");
    // Goes from idle directly to setup, which is one state change, and stores the source although
    // no run begins. The second, identical start adds nothing to either count.
    model->start(kBullets, "text");
    model->start(kBullets, "text");
    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(source.count(), 1);
}

} // namespace
} // namespace orlune
