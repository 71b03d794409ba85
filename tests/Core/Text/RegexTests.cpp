/*
 * Exercises Regex, a wrapper over ICU regular expressions: a pattern is compiled once, then
 * searched, tested or used for replacement on text given as UTF-8 or as an ICU string from
 * toUtf16. Positions come back in UTF-16 units for either form, so the expected numbers count a
 * surrogate pair as two. The option and template tables feed parameterised tests, one row per run.
 * The remaining tests cover refused patterns and templates, escaping, moves, and one const Regex
 * shared by several threads.
 */
#include "Core/Text/Regex.hpp"
#include "Core/Text/Utf16.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orlune::text {
namespace {

using Range = RegexMatch::Range;

TEST(Regex, RangesAreUtf16UnitsAfterANonBmpCharacter) {
    const Regex words("(\\w+)-(\\d+)?");
    // "😀" is two UTF-16 units, "é" one.
    const auto found = words.matches(std::string_view("😀é abc-12 xy-"));
    ASSERT_EQ(found.size(), 2u);
    // Units 0 and 1 are the emoji, 2 the "é" and 3 the space, so "abc-12" starts at 4 and its
    // digits at 8.
    EXPECT_EQ(found[0].range(0), (Range{4, 6}));
    EXPECT_EQ(found[0].range(1), (Range{4, 3}));
    EXPECT_EQ(found[0].range(2), (Range{8, 2}));
    EXPECT_EQ(found[1].range(0), (Range{11, 3}));
    // The optional group took no part in "xy-"; it is reported as not found while the match itself
    // stands.
    EXPECT_FALSE(found[1].range(2).found());
}

TEST(Regex, FirstMatchStartsWhereAsked) {
    const Regex digits("\\d+");
    const auto text = toUtf16("👍 1 22 333");
    EXPECT_EQ(digits.firstMatch(text)->range(), (Range{3, 1}));
    // Unit 4 is the space after "1", so the search passes that digit and finds "22" at 5.
    EXPECT_EQ(digits.firstMatch(text, 4)->range(), (Range{5, 2}));
    EXPECT_FALSE(digits.firstMatch(text, text.length()).has_value());
    // A start past the end or below zero gives no match instead of an exception.
    EXPECT_FALSE(digits.firstMatch(text, text.length() + 1).has_value());
    EXPECT_FALSE(digits.firstMatch(text, -1).has_value());
}

struct OptionCase {
    const char* pattern;
    unsigned options;
    const char* text;
    bool anywhere;
};

class HonoursOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(HonoursOptions, Table) {
    const auto& c = GetParam();
    EXPECT_EQ(Regex(c.pattern, c.options).matchesAnywhere(std::string_view(c.text)), c.anywhere)
        << c.pattern << " in " << c.text;
}

// Paired rows differ in the flag alone, so the flag must be what turns the result. In "don't" the
// plain \b sees a boundary at the apostrophe; Unicode word rules keep the whole as one word, so
// "don" no longer ends at a boundary.
INSTANTIATE_TEST_SUITE_P(
    Table, HonoursOptions,
    ::testing::Values(OptionCase{"hello", Regex::none, "Say HELLO", false},
                      OptionCase{"hello", Regex::caseInsensitive, "Say HELLO", true},
                      OptionCase{"été", Regex::caseInsensitive, "ÉTÉ", true},
                      OptionCase{"^b$", Regex::none, "a\nb\nc", false},
                      OptionCase{"^b$", Regex::multiline, "a\nb\nc", true},
                      OptionCase{"a.b", Regex::none, "a\nb", false},
                      OptionCase{"a.b", Regex::dotMatchesLineSeparators, "a\nb", true},
                      OptionCase{"\\bdon\\b", Regex::none, "don't", true},
                      OptionCase{"\\bdon\\b", Regex::unicodeWordBoundaries, "don't", false}));

TEST(Regex, MatchesEntirelyOnlyTheWholeText) {
    const Regex number("\\d+");
    EXPECT_TRUE(number.matchesEntirely(toUtf16("123")));
    // Finding a match inside the text is not enough here: the trailing "a" is left over.
    EXPECT_FALSE(number.matchesEntirely(toUtf16("123a")));
    EXPECT_FALSE(number.matchesEntirely(toUtf16("")));
}

struct ReplaceCase {
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* expected;
};

class ReplacesWithTemplate : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplacesWithTemplate, Table) {
    const auto& c = GetParam();
    EXPECT_EQ(Regex(c.pattern).replacingAll(std::string_view(c.text), c.replacement), c.expected);
}

// Empty matches are replaced too: "x*" matches before "a", before "b" and at the end, which gives
// "-a-b-". The last row names a group its pattern lacks and still passes, because nothing matches
// and the template is never expanded.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplacesWithTemplate,
    ::testing::Values(ReplaceCase{"(\\w+) (\\w+)", "hello world", "$2 $1", "world hello"},
                      ReplaceCase{"\\d", "a1b2", "\\$", "a$b$"},
                      ReplaceCase{"(?<n>\\d+)", "x42", "[${n}]", "x[42]"},
                      ReplaceCase{"\\s+", " a  b ", " ", " a b "},
                      ReplaceCase{"um,? ", "😀 um, so um yes", "", "😀 so yes"},
                      ReplaceCase{"x*", "ab", "-", "-a-b-"}, ReplaceCase{"z", "abc", "$1", "abc"}));

TEST(Regex, ATemplateNamingAMissingGroupIsRefused) {
    EXPECT_THROW(Regex("a").replacingAll(std::string_view("a"), "$1"), std::invalid_argument);
}

// The callback's result goes in as it stands. Read as a template, its "$1" would name a group this
// pattern lacks and throw, as in the test above.
TEST(Regex, ReplacesWithComputedTextLiterally) {
    const Regex digits("\\d+");
    const auto text = toUtf16("👍 7 and 12");
    const auto out =
        digits.replacingAll(text, [](const icu::UnicodeString& in, const RegexMatch& m) {
            icu::UnicodeString s("<$1:");
            s.append(in, m.range().start, m.range().length);
            return s.append(">");
        });
    EXPECT_EQ(toUtf8(out), "👍 <$1:7> and <$1:12>");
    EXPECT_EQ(toUtf8(digits.replacingAll(toUtf16("none"),
                                         [](const icu::UnicodeString&, const RegexMatch&) {
                                             return icu::UnicodeString("x");
                                         })),
              "none");
    // An empty match at the very start still gets its replacement.
    EXPECT_EQ(toUtf8(Regex("^").replacingAll(toUtf16("ab"),
                                             [](const icu::UnicodeString&, const RegexMatch&) {
                                                 return icu::UnicodeString("> ");
                                             })),
              "> ab");
}

TEST(Regex, RefusesABadPatternWithIcusErrorName) {
    try {
        Regex("(unclosed");
        // FAIL leaves the test at once; reaching it means the constructor accepted the pattern.
        FAIL() << "compiled";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "U_REGEX_MISMATCHED_PAREN");
    }
}

TEST(Regex, EscapedPatternMatchesTheLiteralOnly) {
    // The closing \E\Q would end the quotation early if escaping merely wrapped the text in \Q and
    // \E.
    const std::string literal = "a.b*c+(d)[e]{2}^$|\\?#-/ é 👍 \\E\\Q";
    const Regex exact(Regex::escapedPattern(literal));
    EXPECT_TRUE(exact.matchesEntirely(toUtf16(literal)));
    // Differs from the literal in its second character alone, which an unescaped dot would accept.
    EXPECT_FALSE(exact.matchesAnywhere(std::string_view("aXb*c+(d)[e]{2}^$|\\?#-/ é 👍 \\E\\Q")));
    EXPECT_EQ(Regex::escapedPattern("a1_b"), "a1\\_b");
}

TEST(Regex, OnePatternServesManyThreads) {
    const Regex word("\\b\\w+\\b");
    const auto text = toUtf16("one two three four five");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (word.matches(text).size() != 5) {
                    ++wrong;
                }
            }
        });
    }
    // The threads use this test's locals by reference, so they must be joined before the count is
    // read and before those locals go away.
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Regex, MovesKeepThePattern) {
    Regex a("b+");
    Regex b(std::move(a));
    EXPECT_TRUE(b.matchesAnywhere(std::string_view("abbc")));
    // "x" does not occur in "abbc", so the match below proves that the assignment replaced the old
    // pattern.
    Regex c("x");
    c = std::move(b);
    EXPECT_TRUE(c.matchesAnywhere(std::string_view("abbc")));
}

} // namespace
} // namespace orlune::text
