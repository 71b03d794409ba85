#include "Cleanup/Rewrite/PolishExecutionError.hpp"
#include "Cleanup/Rewrite/RewriteCandidateValidator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace orlune {

void PrintTo(const RewriteCandidateValidator::Decision& d, std::ostream* os) {
    *os << (d.isAccept() ? "accept" : "reject(" + d.reason() + ")");
}

namespace {

using Decision = RewriteCandidateValidator::Decision;

const std::string kEmpty = "The rewrite was empty.";
const std::string kToken = "The rewrite dropped an explicit number or identifier.";
const std::string kOpenEnd = "The rewrite introduced an incomplete final clause.";
const std::string kShort = "The rewrite removed too much of the speaker's wording.";
const std::string kReworded = "The rewrite changed too many words for a standard polish.";

StylePreset custom() {
    return StylePreset("custom.ABC", "Mine", std::string("Be brief."));
}

// A letters-only word per position, so no word is a protected token.
std::string wordAt(int i) {
    std::string word = "w";
    for (int v = i; v > 0; v /= 26) {
        word.push_back(static_cast<char>('a' + v % 26));
    }
    return word;
}

// n distinct words, with the words at the given 1-based positions replaced by other words.
std::string numbered(int n, std::vector<int> replaced = {}) {
    std::string text;
    for (int i = 1; i <= n; ++i) {
        const bool swap = std::find(replaced.begin(), replaced.end(), i) != replaced.end();
        text += (i == 1 ? "" : " ") + (swap ? "other" + wordAt(i) : wordAt(i));
    }
    return text;
}

std::string words(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += (i == 0 ? "" : " ") + std::string("word");
    }
    return text;
}

struct ValidatorCase {
    std::string label;
    std::string candidate;
    std::string source;
    StylePreset style;
    Decision expected;
};

class ValidatorCases : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(ValidatorCases, Decides) {
    const ValidatorCase& c = GetParam();
    EXPECT_EQ(RewriteCandidateValidator::validate(c.candidate, c.source, c.style), c.expected);
}

const StylePreset& standard = StylePreset::standard();
const StylePreset& crisp = StylePreset::crisp();

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidatorCases,
    ::testing::Values(
        ValidatorCase{"blankCandidate", " \n\t ", "hello there", standard,
                      Decision::reject(kEmpty)},
        ValidatorCase{"emptyCandidateEmptySource", "", "", standard, Decision::reject(kEmpty)},
        ValidatorCase{"onlyWhitespaceDiffers", "  it was fine\n", "it was fine", standard,
                      Decision::accept()},
        ValidatorCase{"numberSpelledOut", "Call me at five PM.", "call me at 5 pm", standard,
                      Decision::reject(kToken)},
        ValidatorCase{"emailInCapitalsKept", "Write to ANA@EXAMPLE.COM today.",
                      "write to ana@example.com today", standard, Decision::accept()},
        ValidatorCase{"urlDropped", "See the site.", "see https://example.org/page", standard,
                      Decision::reject(kToken)},
        ValidatorCase{"tokenFoundAsSubstring", "It was 2012.", "it was 12", standard,
                      Decision::accept()},
        ValidatorCase{"quotedVersionTrimmed", "Ship version 1.2 now.", "ship \"1.2.\" now",
                      standard, Decision::accept()},
        ValidatorCase{"danglingEndIntroduced", "It was fine and", "it was fine", standard,
                      Decision::reject(kOpenEnd)},
        ValidatorCase{"sourceAlreadyOpen", "I went to a", "I went to the", standard,
                      Decision::accept()},
        ValidatorCase{"punctuationOnlyCandidate", "...", "hello there", standard,
                      Decision::reject(kOpenEnd)},
        ValidatorCase{"punctuationOnlyBoth", "...", "?!", standard, Decision::accept()},
        ValidatorCase{"sixOfTenWords", words(6), words(10), custom(), Decision::reject(kShort)},
        ValidatorCase{"sevenOfTenWords", words(7), words(10), custom(), Decision::accept()},
        ValidatorCase{"exactly68Percent", words(17), words(25), custom(), Decision::accept()},
        ValidatorCase{"sevenWordSourceNeverTooShort", words(1), words(7), custom(),
                      Decision::accept()},
        ValidatorCase{"crispMayShorten", words(2), words(10), crisp, Decision::accept()},
        ValidatorCase{"twelveWordsTwoChanged", numbered(12, {3, 7}), numbered(12), standard,
                      Decision::accept()},
        ValidatorCase{"twelveWordsThreeChanged", numbered(12, {3, 7, 9}), numbered(12), standard,
                      Decision::reject(kReworded)},
        ValidatorCase{"thirtyFourWordsThreeChanged", numbered(34, {1, 2, 3}), numbered(34),
                      standard, Decision::accept()},
        ValidatorCase{"thirtyFourWordsFourChanged", numbered(34, {1, 2, 3, 4}), numbered(34),
                      standard, Decision::reject(kReworded)},
        ValidatorCase{"fiftyWordsFourChanged", numbered(50, {1, 2, 3, 4}), numbered(50), standard,
                      Decision::reject(kReworded)},
        ValidatorCase{"fiftyOneWordsFourChanged", numbered(51, {1, 2, 3, 4}), numbered(51),
                      standard, Decision::accept()},
        ValidatorCase{"openSourceSkipsRewording", numbered(12, {1, 2, 3, 4, 5}) + " and",
                      numbered(12) + " and", standard, Decision::accept()},
        ValidatorCase{"customStyleSkipsRewording", numbered(12, {1, 2, 3, 4, 5}), numbered(12),
                      custom(), Decision::accept()}),
    [](const ::testing::TestParamInfo<ValidatorCase>& p) { return p.param.label; });

TEST(RewriteCandidateValidator, ProtectedTokensAreLowerCasedAndStripped) {
    EXPECT_EQ(RewriteCandidateValidator::protectedTokens(
                  "Call Ana@Example.com at 5:30, v2.1. or \"42\" (see https://x.org) www.site.com"),
              (std::set<std::string>{"ana@example.com", "5", "30", "v2.1", "42", "https://x.org"}));
    // Any Unicode number character protects a token.
    EXPECT_EQ(RewriteCandidateValidator::protectedTokens("chapter \u2163 and \u0664"),
              (std::set<std::string>{"\u2173", "\u0664"}));
}

TEST(RewriteCandidateValidator, WordsKeepApostrophesAndSplitHyphens) {
    EXPECT_EQ(RewriteCandidateValidator::words("Don't e-mail Zoë 3x!"),
              (std::vector<std::string>{"don't", "e", "mail", "zoë", "3x"}));
}

TEST(RewriteCandidateValidator, CommonWordCountIsTheLongestCommonSubsequence) {
    using W = std::vector<std::string>;
    EXPECT_EQ(RewriteCandidateValidator::commonWordCount(W{"a", "b", "c", "d"}, W{"b", "d", "a"}),
              2u);
    EXPECT_EQ(RewriteCandidateValidator::commonWordCount(W{}, W{"a"}), 0u);
}

TEST(PolishExecutionError, CarriesItsTexts) {
    EXPECT_STREQ(PolishExecutionError::timedOut().what(), "The on-device polish took too long.");
    EXPECT_EQ(PolishExecutionError::emptyResponse().errorDescription(),
              "The on-device polish returned empty text.");
    EXPECT_EQ(PolishExecutionError::failed("Rate limited.").errorDescription(), "Rate limited.");
}

} // namespace
} // namespace orlune
