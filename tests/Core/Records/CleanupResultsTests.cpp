#include "Core/Records/CleanupStageInfo.hpp"
#include "Core/Records/RefinedText.hpp"
#include "Core/Records/TranscriptEvent.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

TEST(TranscriptEvent, TextAndFlags) {
    const auto working = TranscriptEvent::transcribing();
    EXPECT_EQ(working.text(), "");
    EXPECT_FALSE(working.isFinal());
    EXPECT_FALSE(working.isInterrupted());

    const auto cut = TranscriptEvent::interrupted("so far");
    EXPECT_EQ(cut.text(), "so far");
    EXPECT_TRUE(cut.isFinal());
    EXPECT_TRUE(cut.isInterrupted());

    EXPECT_TRUE(TranscriptEvent::finalized("x").isFinal());
    EXPECT_FALSE(TranscriptEvent::volatile_("x").isFinal());
    EXPECT_NE(TranscriptEvent::volatile_("x"), TranscriptEvent::finalized("x"));
    EXPECT_EQ(TranscriptEvent::volatile_("x"), TranscriptEvent::volatile_("x"));
}

TEST(PolishEngine, RawValuesAndDisplayNames) {
    const std::vector<std::pair<PolishEngine, std::string_view>> names = {
        {PolishEngine::appleIntelligence, "System language model"},
        {PolishEngine::onDeviceModel, "On-device AI"},
        {PolishEngine::azureOpenAI, "Azure OpenAI"},
        {PolishEngine::openAI, "OpenAI"},
        {PolishEngine::gemini, "Gemini"},
        {PolishEngine::anthropic, "Anthropic"},
        {PolishEngine::openRouter, "OpenRouter"},
        {PolishEngine::zAI, "Z.ai"},
        {PolishEngine::qwen, "Qwen"},
        {PolishEngine::ollama, "Ollama"},
        {PolishEngine::llamaCPP, "llama.cpp"},
        {PolishEngine::custom, "Custom"},
    };
    const auto all = allCases<PolishEngine>();
    ASSERT_EQ(all.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(all[i], names[i].first);
        EXPECT_EQ(displayName(names[i].first), names[i].second);
        EXPECT_EQ(fromRaw<PolishEngine>(rawValue(names[i].first)), names[i].first);
    }
    EXPECT_EQ(fromRaw<PolishEngine>("llamaCpp"), std::nullopt);
    EXPECT_EQ(fromRaw<PolishEngine>("llamaCPP"), PolishEngine::llamaCPP);
}

TEST(PolishOutcome, ReasonsTakePartInEquality) {
    EXPECT_NE(PolishOutcome::rejected("a"), PolishOutcome::rejected("b"));
    EXPECT_NE(PolishOutcome::rejected("a"), PolishOutcome::failed("a"));
    EXPECT_EQ(PolishOutcome::changed(), PolishOutcome::changed());
}

struct SummaryCase {
    const char* name;
    RefinedText refined;
    const char* summary;
};

class RefinedTextSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(RefinedTextSummary, DescribesTheRun) {
    EXPECT_EQ(GetParam().refined.summary(), GetParam().summary);
}

RefinedText reported(PolishEngine engine, PolishOutcome outcome) {
    return RefinedText{"t", {"whitespace"}, PolishReport{engine, std::move(outcome)}};
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefinedTextSummary,
    ::testing::Values(
        SummaryCase{"nothingDone", RefinedText{"t"}, "Checked on-device \u00B7 no changes"},
        SummaryCase{"oneStage", RefinedText{"t", {"whitespace"}}, "Cleaned on-device \u00B7 1 fix"},
        SummaryCase{"onlyFailed", RefinedText{"t", {{"snippets", true}}},
                    "Checked on-device \u00B7 no changes"},
        SummaryCase{"dictionaryDetail",
                    RefinedText{"t", {"dictionary \u00BB applied: Kubernetes", "whitespace"}},
                    "Cleaned on-device \u00B7 2 fixes \u00B7 dictionary \u00BB applied: "
                    "Kubernetes"},
        SummaryCase{
            "failedNotCounted",
            RefinedText{"t", {"a", {"b", true}, "c \u00BB applied: X", "d \u00BB applied: Y"}},
            "Cleaned on-device \u00B7 3 fixes \u00B7 c \u00BB applied: X, d \u00BB "
            "applied: Y"},
        // A name is only a name: the user's word in the dictionary entry ends like a failure.
        SummaryCase{"nameEndingLikeAFailure",
                    RefinedText{"t", {"dictionary \u00BB applied: Build: failed"}},
                    "Cleaned on-device \u00B7 1 fix \u00B7 dictionary \u00BB applied: Build: "
                    "failed"},
        SummaryCase{"changed", reported(PolishEngine::openAI, PolishOutcome::changed()),
                    "Polished with OpenAI \u00B7 text changed"},
        SummaryCase{"unchanged", reported(PolishEngine::gemini, PolishOutcome::unchanged()),
                    "Checked with Gemini \u00B7 no rewrite needed"},
        SummaryCase{"rejected",
                    reported(PolishEngine::onDeviceModel, PolishOutcome::rejected("drift")),
                    "On-device AI rewrite rejected \u00B7 kept safer on-device cleanup"},
        SummaryCase{"failed", reported(PolishEngine::ollama, PolishOutcome::failed("timeout")),
                    "Ollama unavailable \u00B7 kept on-device cleanup"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RefinedText, RejectionReasonsDoNotShow) {
    const auto a = reported(PolishEngine::qwen, PolishOutcome::rejected("one"));
    const auto b = reported(PolishEngine::qwen, PolishOutcome::rejected("two"));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.summary(), b.summary());
}

TEST(RefinedText, PolishedByTheSystemModelOnlyWhenItChangedTheText) {
    EXPECT_FALSE(RefinedText{"t"}.polishedByAppleIntelligence());
    EXPECT_TRUE(reported(PolishEngine::appleIntelligence, PolishOutcome::changed())
                    .polishedByAppleIntelligence());
    EXPECT_FALSE(reported(PolishEngine::appleIntelligence, PolishOutcome::unchanged())
                     .polishedByAppleIntelligence());
    EXPECT_FALSE(reported(PolishEngine::onDeviceModel, PolishOutcome::changed())
                     .polishedByAppleIntelligence());
}

TEST(CleanupStageInfo, ValueEquality) {
    const CleanupStageInfo a{"whitespace", "Whitespace", "Tidies spacing.", true};
    auto b = a;
    EXPECT_EQ(a, b);
    b.active = false;
    EXPECT_NE(a, b);
}

} // namespace
} // namespace orlune
