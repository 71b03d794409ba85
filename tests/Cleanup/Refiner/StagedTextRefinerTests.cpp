#include "Cleanup/Refiner/StagedTextRefiner.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Log/LogCapture.hpp"
#include "tests/Cleanup/Fakes/ScriptedGenerator.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace orlune {
namespace {

using testsupport::ScriptedError;

// A stage that maps its input through a table (unknown inputs pass unchanged), or fails.
class FakeStage final : public RefinementStage {
public:
    FakeStage(std::string name, std::optional<PolishEngine> engine,
              std::map<std::string, std::string> outputs, std::exception_ptr error = nullptr)
        : name_(std::move(name))
        , engine_(engine)
        , outputs_(std::move(outputs))
        , error_(std::move(error)) {}

    std::string name() const override { return name_ + suffix_; }
    std::optional<PolishEngine> polishEngine() const override { return engine_; }
    Task<std::string> apply(std::string text, StylePreset style) override {
        inputs.push_back(text);
        styles.push_back(style.id());
        if (renameAfterRun) {
            suffix_ = " (ran)";
        }
        return answer(outputs_, error_, std::move(text));
    }

    std::vector<std::string> inputs;
    std::vector<std::string> styles;
    bool renameAfterRun = false;

private:
    static Task<std::string> answer(std::map<std::string, std::string> outputs,
                                    std::exception_ptr error, std::string text) {
        if (error) {
            std::rethrow_exception(error);
        }
        const auto found = outputs.find(text);
        co_return found == outputs.end() ? text : found->second;
    }

    std::string name_;
    std::string suffix_;
    std::optional<PolishEngine> engine_;
    std::map<std::string, std::string> outputs_;
    std::exception_ptr error_;
};

std::shared_ptr<FakeStage> rule(std::string name, std::map<std::string, std::string> outputs = {}) {
    return std::make_shared<FakeStage>(std::move(name), std::nullopt, std::move(outputs));
}
std::shared_ptr<FakeStage> generative(std::string name, PolishEngine engine,
                                      std::map<std::string, std::string> outputs = {}) {
    return std::make_shared<FakeStage>(std::move(name), engine, std::move(outputs));
}
std::shared_ptr<FakeStage> failing(std::string name, std::optional<PolishEngine> engine,
                                   std::exception_ptr error) {
    return std::make_shared<FakeStage>(std::move(name), engine,
                                       std::map<std::string, std::string>{}, std::move(error));
}

RefinedText refine(const std::vector<std::shared_ptr<RefinementStage>>& stages, std::string text,
                   const StylePreset& style = StylePreset::standard()) {
    ManualExecutor executor;
    StagedTextRefiner refiner(stages);
    return runUntilIdle(executor, refiner.refine(std::move(text), style));
}

const std::string kSource = "call me at 5 pm about the offer";
const std::string kRuled = "Call me at 5 pm about the offer.";

struct PipelineCase {
    std::string label;
    std::vector<std::shared_ptr<RefinementStage>> stages;
    RefinedText expected;
    std::string closingLine;
};

class StagedTextRefinerPipeline : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(StagedTextRefinerPipeline, ProducesTextStagesReportAndClosingLine) {
    const PipelineCase& c = GetParam();
    LogCapture capture;
    const RefinedText result = refine(c.stages, kSource);
    EXPECT_EQ(result, c.expected);
    const auto records = capture.records("cleanup");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().message, c.closingLine);
    EXPECT_EQ(records.back().level, LogLevel::notice);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StagedTextRefinerPipeline,
    ::testing::Values(
        PipelineCase{
            "noStages", {}, RefinedText{kSource}, "polish: no generative engine ran; stages: none"},
        PipelineCase{"rulesThatChangeNothing",
                     {rule("fillers"), rule("whitespace")},
                     RefinedText{kSource},
                     "polish: no generative engine ran; stages: none"},
        PipelineCase{"ruleChangesText",
                     {rule("fillers"), rule("punctuation", {{kSource, kRuled}})},
                     RefinedText{kRuled, {"punctuation"}},
                     "polish: no generative engine ran; stages: punctuation"},
        PipelineCase{
            "failingRuleIsRecordedAndTheNextRuns",
            {failing("numbers", std::nullopt, std::make_exception_ptr(std::runtime_error("boom"))),
             rule("punctuation", {{kSource, kRuled}})},
            RefinedText{kRuled, {{"numbers", true}, "punctuation"}},
            "polish: no generative engine ran; stages: numbers: failed, punctuation"},
        PipelineCase{
            "generativeUnchanged",
            {rule("punctuation", {{kSource, kRuled}}), generative("llm", PolishEngine::ollama)},
            RefinedText{kRuled,
                        {"punctuation"},
                        PolishReport{PolishEngine::ollama, PolishOutcome::unchanged()}},
            "polish: Ollama \u2192 unchanged"},
        PipelineCase{"generativeAccepted",
                     {rule("punctuation", {{kSource, kRuled}}),
                      generative("llm", PolishEngine::openAI,
                                 {{kRuled, "Call me at 5 pm about the offer, please."}})},
                     RefinedText{"Call me at 5 pm about the offer, please.",
                                 {"punctuation", "llm"},
                                 PolishReport{PolishEngine::openAI, PolishOutcome::changed()}},
                     "polish: OpenAI \u2192 changed"},
        PipelineCase{
            "generativeRejectedKeepsRuleText",
            {rule("punctuation", {{kSource, kRuled}}),
             generative("llm", PolishEngine::onDeviceModel, {{kRuled, "Call me about the offer."}}),
             rule("tail", {{kRuled, kRuled + " Thanks."}})},
            RefinedText{
                kRuled + " Thanks.",
                {"punctuation", "tail"},
                PolishReport{PolishEngine::onDeviceModel,
                             PolishOutcome::rejected("The rewrite dropped an explicit number or "
                                                     "identifier.")}},
            "polish: On-device AI \u2192 rejected(\"The rewrite dropped an explicit "
            "number or identifier.\")"},
        PipelineCase{"generativeFailureUsesOwnDescription",
                     {failing("llm", PolishEngine::anthropic,
                              std::make_exception_ptr(
                                  ScriptedError("generic", std::string("Say \"hi\" \\ later"))))},
                     RefinedText{kSource,
                                 {{"llm", true}},
                                 PolishReport{PolishEngine::anthropic,
                                              PolishOutcome::failed("Say \"hi\" \\ later")}},
                     "polish: Anthropic \u2192 failed(\"Say \\\"hi\\\" \\\\ later\")"},
        PipelineCase{
            "generativeFailureWithoutOwnDescriptionUsesGeneric",
            {failing("llm", PolishEngine::gemini,
                     std::make_exception_ptr(ScriptedError("Rate limited.")))},
            RefinedText{kSource,
                        {{"llm", true}},
                        PolishReport{PolishEngine::gemini, PolishOutcome::failed("Rate limited.")}},
            "polish: Gemini \u2192 failed(\"Rate limited.\")"},
        PipelineCase{
            "twoGenerativeStagesReportTheSecond",
            {generative("llm", PolishEngine::appleIntelligence,
                        {{kSource, "Call me at 5 pm about the offer."}}),
             generative("llm", PolishEngine::onDeviceModel)},
            RefinedText{"Call me at 5 pm about the offer.",
                        {"llm"},
                        PolishReport{PolishEngine::onDeviceModel, PolishOutcome::unchanged()}},
            "polish: On-device AI \u2192 unchanged"}),
    [](const ::testing::TestParamInfo<PipelineCase>& p) { return p.param.label; });

TEST(StagedTextRefiner, RejectionAndFailureAreLoggedAtErrorLevel) {
    LogCapture capture;
    refine({generative("llm", PolishEngine::openAI, {{kSource, ""}}),
            failing("dictionary", std::nullopt,
                    std::make_exception_ptr(ScriptedError("disk gone", std::string("own"))))},
           kSource);
    EXPECT_TRUE(capture.contains("cleanup", "cleanup 'llm' rejected: The rewrite was empty."));
    // The log carries the generic description even when the error has its own.
    EXPECT_TRUE(capture.contains("cleanup", "cleanup 'dictionary' failed: disk gone"));
}

TEST(StagedTextRefiner, EveryStageSeesThePreviousOutputAndTheStyle) {
    auto first = rule("a", {{"x", "y"}});
    auto second = generative("llm", PolishEngine::openAI);
    refine({first, second}, "x", StylePreset::crisp());
    EXPECT_EQ(second->inputs, std::vector<std::string>{"y"});
    EXPECT_EQ(second->styles, std::vector<std::string>{"crisp"});
}

TEST(StagedTextRefiner, RecordsTheNameTheStageGivesAfterItsRun) {
    auto stage = rule("dictionary", {{"teh", "the"}});
    stage->renameAfterRun = true;
    EXPECT_EQ(refine({stage}, "teh").appliedStageTexts(),
              std::vector<std::string>{"dictionary (ran)"});
}

TEST(StagedTextRefiner, CanonicallyEqualAnswerCountsAsUnchanged) {
    const RefinedText result = refine(
        {generative("llm", PolishEngine::qwen, {{"Cafe\u0301.", "Caf\u00e9."}})}, "Cafe\u0301.");
    EXPECT_EQ(result.text, "Cafe\u0301.");
    EXPECT_TRUE(result.appliedStages.empty());
    EXPECT_EQ(result.polishReport, (PolishReport{PolishEngine::qwen, PolishOutcome::unchanged()}));
}

// A stage that waits and then fails with an ordinary error, also when it is cancelled.
class SlowFailingStage final : public RefinementStage {
public:
    std::string name() const override { return "llm"; }
    std::optional<PolishEngine> polishEngine() const override { return PolishEngine::openAI; }
    Task<std::string> apply(std::string, StylePreset) override { return wait(); }

private:
    static Task<std::string> wait() {
        try {
            co_await sleepFor(Duration::seconds(5));
        } catch (const Cancelled&) {
        }
        throw std::runtime_error("The network connection was lost.");
    }
};

TEST(StagedTextRefinerCancellation, StageReportingCancellationEscapes) {
    ManualExecutor executor;
    StagedTextRefiner refiner(
        {rule("a", {{"x", "y"}}),
         failing("llm", PolishEngine::openAI, std::make_exception_ptr(Cancelled()))});
    EXPECT_THROW(runUntilIdle(executor, refiner.refine("x", StylePreset::standard())), Cancelled);
}

TEST(StagedTextRefinerCancellation, FailureAfterTheCallerWasCancelledEscapesAsCancellation) {
    ManualExecutor executor;
    auto tail = rule("tail");
    StagedTextRefiner refiner(
        {rule("a", {{"x", "y"}}), std::make_shared<SlowFailingStage>(), tail});
    Handle<RefinedText> handle = spawn(executor, refiner.refine("x", StylePreset::standard()));
    executor.runUntilIdle();
    ASSERT_FALSE(handle.done());
    handle.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    EXPECT_THROW(handle.get(), Cancelled);
    EXPECT_TRUE(tail->inputs.empty());
}

TEST(StagedTextRefinerCancellation, FailureWithoutCancellationIsAbsorbed) {
    ManualExecutor executor;
    StagedTextRefiner refiner({std::make_shared<SlowFailingStage>()});
    Handle<RefinedText> handle = spawn(executor, refiner.refine("x", StylePreset::standard()));
    executor.advanceBy(Duration::seconds(5));
    ASSERT_TRUE(handle.done());
    EXPECT_EQ(handle.get().polishReport,
              (PolishReport{PolishEngine::openAI,
                            PolishOutcome::failed("The network connection was lost.")}));
}

// A generative stage whose answer arrives cut short after the caller was cancelled.
class TruncatingStage final : public RefinementStage {
public:
    std::string name() const override { return "llm"; }
    std::optional<PolishEngine> polishEngine() const override { return PolishEngine::ollama; }
    Task<std::string> apply(std::string text, StylePreset) override { return cut(text); }

private:
    static Task<std::string> cut(std::string text) {
        try {
            co_await sleepFor(Duration::seconds(5));
        } catch (const Cancelled&) {
        }
        co_return text.substr(0, 4);
    }
};

TEST(StagedTextRefinerCancellation, RejectedAnswerAfterCancellationIsNotReportedAsRejection) {
    ManualExecutor executor;
    StagedTextRefiner refiner({std::make_shared<TruncatingStage>()});
    Handle<RefinedText> handle =
        spawn(executor, refiner.refine("meet me at 5 at the station", StylePreset::standard()));
    executor.runUntilIdle();
    handle.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    EXPECT_THROW(handle.get(), Cancelled);
}

TEST(StagedTextRefiner, ServesTheConvenienceRefineWithTheStandardStyle) {
    ManualExecutor executor;
    auto stage = rule("a");
    StagedTextRefiner refiner({stage});
    TextRefining& refining = refiner;
    runUntilIdle(executor, refining.refine("x"));
    EXPECT_EQ(stage->styles, std::vector<std::string>{"standard"});
}

} // namespace
} // namespace orlune
