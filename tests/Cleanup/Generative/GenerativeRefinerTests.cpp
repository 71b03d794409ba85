#include "Cleanup/Generative/LocalModelRefiner.hpp"
#include "Cleanup/Generative/OnlinePolishError.hpp"
#include "Cleanup/Generative/OnlineRefiner.hpp"
#include "Cleanup/Refiner/StagedTextRefiner.hpp"
#include "Cleanup/Rewrite/PolishExecutionError.hpp"
#include "Cleanup/RewriteModels/RewriteLatencyBudget.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "tests/Cleanup/Fakes/ScriptedGenerator.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testsupport::ScriptedGenerator;

enum class Which { online, local };

struct Outcome {
    std::optional<std::string> text;
    // The description of the thrown error, and whether it was the stage's own error type.
    std::string error;
    bool cancelled = false;
};

Outcome run(Which which, std::vector<ScriptedGenerator::Step> steps, std::string input,
            std::shared_ptr<ScriptedGenerator>* keep = nullptr, bool cancel = false) {
    ManualExecutor executor;
    auto generator = std::make_shared<ScriptedGenerator>(std::move(steps));
    if (keep) {
        *keep = generator;
    }
    std::shared_ptr<RefinementStage> stage;
    if (which == Which::online) {
        stage = std::make_shared<OnlineRefiner>(generator, CleanupPromptBuilder(),
                                                Duration::seconds(20), PolishEngine::ollama);
    } else {
        stage = std::make_shared<LocalModelRefiner>(generator, CleanupPromptBuilder(),
                                                    RewriteLatencyBudget::aiRewrite);
    }
    Handle<std::string> handle = spawn(executor, stage->apply(input, StylePreset::standard()));
    executor.runUntilIdle();
    if (cancel) {
        handle.cancel();
    }
    executor.advanceBy(Duration::seconds(60));
    Outcome outcome;
    try {
        outcome.text = handle.get();
    } catch (const Cancelled&) {
        outcome.cancelled = true;
    } catch (const OnlinePolishError& e) {
        EXPECT_EQ(which, Which::online);
        outcome.error = e.what();
    } catch (const PolishExecutionError& e) {
        EXPECT_EQ(which, Which::local);
        outcome.error = e.what();
    }
    return outcome;
}

struct StageCase {
    std::string label;
    std::vector<ScriptedGenerator::Step> steps;
    // Expected by stage: online, then local.
    std::optional<std::string> text;
    std::string onlineError;
    std::string localError;
};

class GenerativeStages : public ::testing::TestWithParam<StageCase> {};

TEST_P(GenerativeStages, MapTheRaceOutcome) {
    const StageCase& c = GetParam();
    for (Which which : {Which::online, Which::local}) {
        SCOPED_TRACE(which == Which::online ? "online" : "local");
        const Outcome outcome = run(which, c.steps, "teh cat sat");
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(outcome.error, which == Which::online ? c.onlineError : c.localError);
        EXPECT_FALSE(outcome.cancelled);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenerativeStages,
    ::testing::Values(
        StageCase{"answerTrimmed", {ScriptedGenerator::answer("  Hello.  \n")}, "Hello.", "", ""},
        StageCase{"blankAnswer",
                  {ScriptedGenerator::answer(" \n ")},
                  std::nullopt,
                  "The selected polish provider returned an empty polish.",
                  "The on-device polish returned empty text."},
        StageCase{"generatorFails",
                  {ScriptedGenerator::fail("Rate limited.", Duration::seconds(1))},
                  std::nullopt,
                  "Rate limited.",
                  "Rate limited."},
        StageCase{"tooSlow",
                  {ScriptedGenerator::hang()},
                  std::nullopt,
                  "The selected polish provider took too long to respond.",
                  "The on-device polish took too long."}),
    [](const ::testing::TestParamInfo<StageCase>& p) { return p.param.label; });

TEST(GenerativeStages, BlankInputNeverCallsTheGenerator) {
    for (Which which : {Which::online, Which::local}) {
        std::shared_ptr<ScriptedGenerator> generator;
        EXPECT_EQ(run(which, {}, "  \n\t", &generator).text, "  \n\t");
        EXPECT_TRUE(generator->record().calls.empty());
    }
}

TEST(GenerativeStages, CancelledCallerEscapesAsCancellation) {
    for (Which which : {Which::online, Which::local}) {
        ScriptedGenerator::Step step = ScriptedGenerator::hang();
        step.errorOnCancel = "cancelled";
        EXPECT_TRUE(run(which, {step}, "teh cat", nullptr, true).cancelled);
    }
}

TEST(GenerativeStages, SendTheirModesPromptsWithTheUntrimmedInput) {
    std::shared_ptr<ScriptedGenerator> generator;
    run(Which::online, {ScriptedGenerator::answer("x")}, "teh cat\n", &generator);
    ASSERT_EQ(generator->record().calls.size(), 1u);
    const auto& online = generator->record().calls.front();
    EXPECT_EQ(online.system, CleanupPromptBuilder().onlineInstructions(StylePreset::standard()));
    EXPECT_TRUE(online.user.ends_with("\nteh cat\n\n</transcript>"));
    EXPECT_EQ(online.rawFallback, "teh cat\n");

    run(Which::local, {ScriptedGenerator::answer("x")}, "teh cat\n", &generator);
    ASSERT_EQ(generator->record().calls.size(), 1u);
    const auto& local = generator->record().calls.front();
    EXPECT_EQ(local.system, CleanupPromptBuilder().localModelInstructions(StylePreset::standard()));
    EXPECT_TRUE(local.user.ends_with("<transcript>teh cat\n</transcript>"));
    EXPECT_EQ(local.rawFallback, "teh cat\n");
}

TEST(GenerativeStages, ReportNameAndEngine) {
    auto generator = std::make_shared<ScriptedGenerator>();
    const OnlineRefiner online(generator, CleanupPromptBuilder(), Duration::seconds(5),
                               PolishEngine::zAI);
    const LocalModelRefiner local(generator, CleanupPromptBuilder(), Duration::seconds(3));
    EXPECT_EQ(online.name(), "llm");
    EXPECT_EQ(online.polishEngine(), PolishEngine::zAI);
    EXPECT_EQ(local.name(), "llm");
    EXPECT_EQ(local.polishEngine(), PolishEngine::onDeviceModel);
}

TEST(GenerativeStages, TimeOutInTheRefinerKeepsTheRuleTextAndReportsFailed) {
    ManualExecutor executor;
    auto generator = std::make_shared<ScriptedGenerator>(std::vector{ScriptedGenerator::hang()});
    StagedTextRefiner refiner({std::make_shared<LocalModelRefiner>(
        generator, CleanupPromptBuilder(), RewriteLatencyBudget::aiRewrite)});
    Handle<RefinedText> handle =
        spawn(executor, refiner.refine("teh cat", StylePreset::standard()));
    executor.advanceBy(RewriteLatencyBudget::aiRewrite);
    ASSERT_TRUE(handle.done());
    EXPECT_EQ(
        handle.get(),
        (RefinedText{"teh cat",
                     {{"llm", true}},
                     PolishReport{PolishEngine::onDeviceModel,
                                  PolishOutcome::failed("The on-device polish took too long.")}}));
}

} // namespace
} // namespace orlune
