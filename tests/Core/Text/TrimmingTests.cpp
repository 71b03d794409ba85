/*
 * Checks how UTF-8 text is trimmed and when it counts as blank. Two parameterised tests work as
 * opposites: one takes code points that must go from both ends, the other look-alikes that must
 * stay and stop the trimming. Two tables of input and expected text then cover whole-character
 * trimming and the wider variant that also strips punctuation and symbols.
 */
#include "Core/Text/Trimming.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orlune::text {
namespace {

// Every white-space and line-break code point of the trimming set, in UTF-8.
constexpr const char* kTrimmed[] = {
    "\t",     "\n",     "\v",     "\f",     "\r",     "\r\n",   " ",      "\u0085", "\u00A0",
    "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
    "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

class TrimsEachSpace : public ::testing::TestWithParam<const char*> {};

TEST_P(TrimsEachSpace, FromBothEndsButNotInside) {
    const std::string space = GetParam();
    // The copy between the letters must survive, so a version that removed each space in the text
    // would fail here.
    EXPECT_EQ(trimmed(space + "a" + space + "b" + space), "a" + space + "b");
    EXPECT_EQ(trimmed(space + space), "");
    EXPECT_TRUE(isBlank(space));
}

INSTANTIATE_TEST_SUITE_P(Table, TrimsEachSpace, ::testing::ValuesIn(kTrimmed));

// Format characters and other look-alikes are not white space.
constexpr const char* kKept[] = {"\u200B", "\uFEFF", "\u180E", "\u2060"};

class KeepsNonSpace : public ::testing::TestWithParam<const char*> {};

TEST_P(KeepsNonSpace, AtBothEnds) {
    const std::string c(GetParam());
    // The plain spaces outside go, then trimming stops at the look-alike, although it is invisible
    // as well.
    EXPECT_EQ(trimmed(" " + c + "a" + c + " "), c + "a" + c);
    EXPECT_FALSE(isBlank(c));
}

INSTANTIATE_TEST_SUITE_P(Table, KeepsNonSpace, ::testing::ValuesIn(kKept));

struct TrimCase {
    std::string input;
    std::string expected;
};

class TrimsWholeCharacters : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimsWholeCharacters, Table) {
    EXPECT_EQ(trimmed(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrimsWholeCharacters,
    ::testing::Values(TrimCase{"", ""}, TrimCase{"abc", "abc"}, TrimCase{"  abc  ", "abc"},
                      // A space carrying a combining mark is one character and goes as one.
                      TrimCase{"abc \u0301", "abc"}, TrimCase{" \u0301abc", "abc"},
                      TrimCase{"e\u0301 ", "e\u0301"}, TrimCase{"\r\n\r\nok\r\n", "ok"},
                      TrimCase{"\u00A0\u3000é\u2029", "é"}));

struct EdgeCase {
    std::string input;
    std::string expected;
};

class TrimsPunctuationAndSymbols : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(TrimsPunctuationAndSymbols, Table) {
    EXPECT_EQ(trimmedOfPunctuationAndSymbols(GetParam().input), GetParam().expected);
}

// Spaces, punctuation and symbols are stripped in one pass, whatever their order: "«mot» " loses
// the space and then the quote behind it. The apostrophe in "it's" stays because letters enclose
// it, and "..." leaves nothing.
INSTANTIATE_TEST_SUITE_P(Table, TrimsPunctuationAndSymbols,
                         ::testing::Values(EdgeCase{"\"Hello,\"", "Hello"},
                                           EdgeCase{"¿Qué?", "Qué"}, EdgeCase{"«mot» ", "mot"},
                                           EdgeCase{"$100!", "100"}, EdgeCase{"👍 great 👍", "great"},
                                           EdgeCase{"it's", "it's"}, EdgeCase{"...", ""},
                                           EdgeCase{"", ""}));

TEST(Blank, OnlyWhenNothingVisibleRemains) {
    EXPECT_TRUE(isBlank(""));
    EXPECT_TRUE(isBlank(" \t\r\n\u2028 "));
    // Punctuation counts as visible here, unlike in the wider trimming above.
    EXPECT_FALSE(isBlank(" . "));
}

} // namespace
} // namespace orlune::text
