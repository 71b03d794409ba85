#include "Cleanup/Rewrite/RewriteOutputSanitizer.hpp"
#include "Cleanup/Rewrite/RewriteSentinel.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

const std::string kFallback = "the input";

struct SanitizeCase {
    std::string label;
    std::string output;
    std::string expected;
};

class SanitizeCases : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeCases, Cleans) {
    EXPECT_EQ(RewriteOutputSanitizer::sanitize(GetParam().output, kFallback), GetParam().expected);
}

const std::string kLongAcknowledgement =
    "The text is already correct. " + std::string(140, 'a') + " and more words follow here.";

INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeCases,
    ::testing::Values(
        SanitizeCase{"thinkBlock", "<think>plan\nsteps</think>Fixed text.", "Fixed text."},
        SanitizeCase{"strayThinkTags", "Fixed </think> text. /no_think", "Fixed  text."},
        SanitizeCase{"noThinkTagUpperCase", "< NO_THINK >Hello.", "Hello."},
        SanitizeCase{"codeFence", "```text\nHello there.\n```", "Hello there."},
        SanitizeCase{"bareFence", "````\nHello there.````", "Hello there."},
        SanitizeCase{"curlyDoubleQuotes", "\u201CHello there.\u201D", "Hello there."},
        SanitizeCase{"straightQuotes", "\"Hello there.\"", "Hello there."},
        SanitizeCase{"quoteInsideKept", "\"Yes\" and \"no\"", "\"Yes\" and \"no\""},
        SanitizeCase{"alreadyCorrect", "The text is already correct.", kFallback},
        SanitizeCase{"noChangesNeeded", "No changes needed.", kFallback},
        SanitizeCase{"thatsAlreadyFine", "That's already fine!", kFallback},
        SanitizeCase{"noErrors", "There are no errors in it.", kFallback},
        SanitizeCase{"quotedAcknowledgement", "\"It looks good.\"", kFallback},
        SanitizeCase{"longAcknowledgementIsText", kLongAcknowledgement, kLongAcknowledgement},
        SanitizeCase{"preambleHeres", "Sure! Here's the corrected text: Hello there.",
                     "Hello there."},
        SanitizeCase{"preambleCorrected", "Corrected: Hello there.", "Hello there."},
        SanitizeCase{"preambleOnlyKept",
                     "Here is the cleaned version:", "Here is the cleaned version:"},
        SanitizeCase{"trailingChanges", "Hello there.\n\nChanges: added a period.", "Hello there."},
        SanitizeCase{"trailingFirstPerson", "Hello there.\nI have corrected the spelling.",
                     "Hello there."},
        SanitizeCase{"sameLineNoteStays", "Hello there. Note that it is short.",
                     "Hello there. Note that it is short."},
        SanitizeCase{
            "everythingAtOnce",
            "<think>x</think>```\nSure, here is the polished text:\n\u201CHi there.\u201D\n"
            "Notes: none\n```",
            "Hi there."},
        SanitizeCase{"emptyGivesFallback", "  \n ", kFallback},
        SanitizeCase{"onlyThinkGivesFallback", "<think>hmm</think>", kFallback}),
    [](const ::testing::TestParamInfo<SanitizeCase>& p) { return p.param.label; });

TEST(RewriteOutputSanitizer, EmptyFallbackGivesEmptyText) {
    EXPECT_EQ(RewriteOutputSanitizer::sanitize("No changes needed.", ""), "");
    EXPECT_EQ(RewriteOutputSanitizer::sanitize("   ", ""), "");
}

TEST(RewriteOutputSanitizer, RemovesOneLayerOfQuotesPerCall) {
    EXPECT_EQ(RewriteOutputSanitizer::stripWrappingQuotes(" '\u2018hi\u2019' "), "\u2018hi\u2019");
    EXPECT_EQ(RewriteOutputSanitizer::stripWrappingQuotes("\""), "\"");
}

struct ParseCase {
    std::string label;
    std::string output;
    bool hitTokenCap;
    RewriteSentinel::Outcome expected;
};

class SentinelParseCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SentinelParseCases, Parses) {
    EXPECT_EQ(RewriteSentinel::parse(GetParam().output, GetParam().hitTokenCap),
              GetParam().expected);
}

using Outcome = RewriteSentinel::Outcome;

INSTANTIATE_TEST_SUITE_P(
    Cases, SentinelParseCases,
    ::testing::Values(
        ParseCase{"clean", "x<<<CLEAN>>> Hi. <<<END>>>y", false, Outcome::clean(" Hi. ")},
        ParseCase{"cleanEvenAtCap", "<<<CLEAN>>>Hi.<<<END>>>", true, Outcome::clean("Hi.")},
        ParseCase{"openOnly", "pre<<<CLEAN>>>Hi.", false, Outcome::degraded("Hi.")},
        ParseCase{"openOnlyAtCap", "<<<CLEAN>>>Hi.", true, Outcome::truncated()},
        ParseCase{"none", "Hi.", false, Outcome::degraded("Hi.")},
        ParseCase{"endBeforeBegin", "<<<END>>>Hi.<<<CLEAN>>>Yo", false, Outcome::degraded("Yo")},
        ParseCase{"lowerCaseMarkers", "<<<clean>>>Hi.<<<end>>>", false,
                  Outcome::degraded("<<<clean>>>Hi.<<<end>>>")}),
    [](const ::testing::TestParamInfo<ParseCase>& p) { return p.param.label; });

struct ResolveCase {
    std::string label;
    std::string output;
    bool hitTokenCap;
    std::string expected;
};

class SentinelResolveCases : public ::testing::TestWithParam<ResolveCase> {};

const std::string kRaw = "raw input";

TEST_P(SentinelResolveCases, Resolves) {
    EXPECT_EQ(RewriteSentinel::resolve(GetParam().output, GetParam().hitTokenCap, kRaw),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SentinelResolveCases,
    ::testing::Values(
        ResolveCase{"cleanTrimmed", "<<<CLEAN>>> Hello. <<<END>>> trailing", false, "Hello."},
        ResolveCase{"degradedSanitised", "<<<CLEAN>>>Corrected: Hello.", false, "Hello."},
        ResolveCase{"truncated", "<<<CLEAN>>>Hello.", true, kRaw},
        ResolveCase{"placeholderEcho", "<<<CLEAN>>>{corrected text}<<<END>>>", false, kRaw},
        ResolveCase{"jsonObject", "<<<CLEAN>>>{\"text\": \"x\"}<<<END>>>", false, kRaw},
        ResolveCase{"instructionEcho", "<<<CLEAN>>>Now clean this transcript<<<END>>>", false,
                    kRaw},
        ResolveCase{"transcriptTagEcho", "<<<CLEAN>>><transcript>hi<<<END>>>", false, kRaw},
        ResolveCase{"lowerCaseMarkers", "<<<clean>>>Hi.<<<end>>>", false, kRaw},
        ResolveCase{"emptyClean", "<<<CLEAN>>>  <<<END>>>", false, kRaw}),
    [](const ::testing::TestParamInfo<ResolveCase>& p) { return p.param.label; });

TEST(RewriteSentinel, IsCompleteOnceTheClosingMarkerArrives) {
    EXPECT_FALSE(RewriteSentinel::isComplete("<<<CLEAN>>>Hi.<<<EN"));
    EXPECT_TRUE(RewriteSentinel::isComplete("<<<CLEAN>>>Hi.<<<END>>>"));
}

} // namespace
} // namespace orlune
