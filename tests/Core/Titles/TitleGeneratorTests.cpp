/*
 * Checks the titles derived from dictated text without a model: the first line is split into
 * words, leading stop words are dropped, punctuation is trimmed, and the first letter is
 * capitalised. The table calls TitleGenerator directly with a word limit. The last test goes
 * through HeuristicTitleSuggester, whose asynchronous result is obtained by running a
 * ManualExecutor until it is idle.
 */
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Titles/HeuristicTitleSuggester.hpp"
#include "Core/Titles/TitleGenerator.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

struct TitleCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    const char* text;
    std::size_t maxWords;
    const char* title;
};

class HeuristicTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(HeuristicTitle, Table) {
    const auto& c = GetParam();
    EXPECT_EQ(TitleGenerator::title(c.text, c.maxWords), c.title);
}

// Stop words are dropped at the front only: "um so the budget for" loses three words but keeps
// "for", and the limit counts from "budget". With nothing but stop words, the limit applies to
// them as they stand, so "the a an so" with 2 gives "The a". Capitalising may lengthen the text,
// as "ß" becomes "SS".
INSTANTIATE_TEST_SUITE_P(
    Table, HeuristicTitle,
    ::testing::Values(
        TitleCase{"budget", "um so the budget for next quarter looks fine today", 6,
                  "Budget for next quarter looks fine"},
        TitleCase{"laterStopWordsStay", "um so the meeting with Dana moved to Friday", 6,
                  "Meeting with Dana moved to Friday"},
        TitleCase{"onlyStopWords", "um uh", 6, "Um uh"},
        // All stop words: the first words are taken as they are, so "So" keeps its capital.
        TitleCase{"stopWordsTrimmed", "Okay. So... well!", 6, "Okay So well"},
        TitleCase{"punctuationTrimmed", "hello, world!", 6, "Hello world"},
        TitleCase{"onlyPunctuation", "?! ... \u2014 $", 6, ""}, TitleCase{"empty", "", 6, ""},
        TitleCase{"startsWithLineFeed", "\nhello world", 6, ""},
        TitleCase{"firstLineOnly", "first line\nsecond line", 6, "First line"},
        // CR LF is one character and not a line feed, so it splits neither lines nor words.
        TitleCase{"crlfIsNotALineFeed", "one\r\ntwo three", 6, "One\r\ntwo three"},
        TitleCase{"crlfAtTheStart", "\r\nhello", 6, "Hello"},
        TitleCase{"tabSeparates", "alpha\tbeta", 6, "Alpha beta"},
        TitleCase{"noBreakSpaceDoesNot", "alpha\u00A0beta gamma", 6, "Alpha\u00A0beta gamma"},
        TitleCase{"wordLimit", "one two three four", 2, "One two"},
        TitleCase{"stopWordsOnlyLimit", "the a an so", 2, "The a"},
        TitleCase{"zeroWords", "hello", 0, ""},
        TitleCase{"fullUppercaseMapping", "\u00DFtra\u00DFe ok", 6, "SStra\u00DFe ok"},
        TitleCase{"symbolsAroundWords", "\u201Cquoted\u201D #tag \U0001F600", 6, "Quoted tag"},
        TitleCase{"keepsInnerCase", "iPhone setup notes", 6, "IPhone setup notes"}),
    [](const auto& p) { return std::string(p.param.name); });

// The leading "so" does not count towards the six, which is why "six" is still included and
// "seven" is cut.
TEST(HeuristicTitleSuggester, UsesSixWords) {
    ManualExecutor executor;
    HeuristicTitleSuggester suggester;
    EXPECT_EQ(
        runUntilIdle(executor, suggester.suggestTitle("so one two three four five six seven")),
        "One two three four five six");
    EXPECT_EQ(runUntilIdle(executor, suggester.suggestTitle(" \n ")), "");
}

} // namespace
} // namespace orlune
