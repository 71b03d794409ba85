/*
 * Checks the number pass and the word grammar beneath it. SpokenNumbers splits text into words,
 * tells which word can continue a number and parses word lists into values; SpokenNumberFormatter
 * finds runs in a text, writes their value and groups the thousands. The tables go from whole
 * texts down to single word pairs, so a failure in the lower ones often explains one in the upper
 * ones.
 */
#include "Core/Rules/SpokenNumberFormatter.hpp"
#include "Core/Rules/SpokenNumbers.hpp"
#include "tests/Core/Rules/RuleCase.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orlune {
namespace {

using testsupport::RuleCase;

TEST(SpokenNumberFormatter, CaseTable) {
    // Values below ten stay words, while ten and above become figures. Words that do not form one
    // number, such as "twenty twenty", are left as a whole rather than written as two figures. A
    // trailing "and" is not part of the number and is kept.
    const std::vector<RuleCase> cases{
        {"nine apples", "nine apples"},
        {"zero", "zero"},
        {"ten apples", "10 apples"},
        {"twenty five", "25"},
        {"Twenty Five", "25"},
        {"one hundred and five", "105"},
        {"two thousand twenty", "2,020"},
        {"one million", "1,000,000"},
        {"one two three", "one two three"},
        {"twenty twenty", "twenty twenty"},
        {"a thousand", "a thousand"},
        {"twenty five and", "25 and"},
        {"someone often tenth", "someone often tenth"},
        {"no numbers here", "no numbers here"},
        // Hyphenated number words are one number.
        {"twenty-five", "25"},
        {"Twenty-Five people and one-hundred chairs", "25 people and 100 chairs"},
        {"twenty-something", "20-something"},
        {"one hundred and twenty three thousand four hundred fifty six", "123,456"},
        {"nineteen hundred", "1,900"},
        {"one thousand two million", "2,001,000"},
    };
    const SpokenNumberFormatter formatter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatter.format(c.input), c.expected);
    }
}

// The words around a run decide whether it is a whole number.
TEST(SpokenNumberFormatter, RunsThatTheirNeighboursContinueStayAsSpoken) {
    // "twenty first" stays because "first" can continue "twenty", but in "twenty five first" the
    // number is already complete at "five", so it gives "25 first". After a dollar amount, loose
    // number words may be its cents and stay, unless a comma separates them. A year is written
    // without a comma, which needs a clear month, a possible day and four digits: "july 32" and
    // "may 25" both give "2,012".
    const std::vector<RuleCase> cases{
        {"twenty first", "twenty first"},
        {"twenty five first", "25 first"},
        {"one hundred and second", "one hundred and second"},
        {"nineteen eighties", "nineteen eighties"},
        {"twelve point five", "twelve point five"},
        {"point fifteen", "point fifteen"},
        {"twelve point", "12 point"},
        {"twenty trillion", "twenty trillion"},
        {"trillion twenty", "trillion twenty"},
        {"$75 sixty three", "$75 sixty three"},
        {"$75 and sixty three", "$75 and sixty three"},
        {"$1,200.50 sixty three", "$1,200.50 sixty three"},
        {"$75, sixty three", "$75, 63"},
        {"75 sixty three", "75 63"},
        // A four-digit number right after a month and day is its year.
        {"july 25 two thousand twelve", "july 25 2012"},
        {"July 4, two thousand twelve", "July 4, 2012"},
        {"july 32 two thousand twelve", "july 32 2,012"},
        {"may 25 two thousand twelve", "may 25 2,012"},
        {"july 25 twenty", "july 25 20"},
        {"july 25 ten thousand", "july 25 10,000"},
    };
    const SpokenNumberFormatter formatter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatter.format(c.input), c.expected);
    }
}

TEST(SpokenNumbers, CanFollowFollowsTheCardinalGrammar) {
    struct Pair {
        const char* prev;
        const char* next;
        bool follows;
    };
    // The order within a pair matters: "five thousand" is a number, "first five" is not.
    // "trillion" is accepted here although the formatter does not write such numbers, because the
    // run must be recognised as part of something longer.
    for (const auto& p : std::vector<Pair>{{"twenty", "five", true},
                                           {"twenty", "first", true},
                                           {"five", "first", false},
                                           {"hundred", "ten", true},
                                           {"twenty", "ten", false},
                                           {"five", "thousand", true},
                                           {"thousand", "million", false},
                                           {"twenty", "zero", false},
                                           {"hundred", "oh", true},
                                           {"zero", "hundred", false},
                                           {"first", "five", false},
                                           {"nine", "trillion", true},
                                           {"trillion", "seven", true},
                                           {"twenty", "fortieth", false},
                                           {"two", "hundredth", true},
                                           {"point", "five", false}}) {
        EXPECT_EQ(SpokenNumbers::canFollow(p.prev, p.next), p.follows) << p.prev << " " << p.next;
    }
}

TEST(SpokenNumbers, CardinalAndOrdinalParsing) {
    using Words = std::vector<std::string>;
    // An empty optional means "not a number" and differs from zero, which "oh" yields. A magnitude
    // needs a count before it, so "thousand" alone fails, and "and" may not stand at either end.
    // "twenty hundred" is 20 times 100, hence 2000.
    const std::vector<std::pair<Words, std::optional<std::int64_t>>> cardinals{
        {{"twenty", "five"}, 25},
        {{"five", "hundred"}, 500},
        {{"twenty", "hundred"}, 2000},
        {{"oh"}, 0},
        {{"One", "Hundred"}, 100},
        {{}, std::nullopt},
        {{"one", "two"}, std::nullopt},
        {{"twenty", "twenty"}, std::nullopt},
        {{"nineteen", "eighty", "four"}, std::nullopt},
        {{"thousand"}, std::nullopt},
        {{"hundred"}, std::nullopt},
        {{"one", "hundred", "hundred"}, std::nullopt},
        {{"thousand", "hundred"}, std::nullopt},
        {{"twenty", "zero"}, std::nullopt},
        {{"and", "five"}, std::nullopt},
        {{"five", "and"}, std::nullopt},
        {{"five", "apples"}, std::nullopt},
    };
    for (const auto& [words, expected] : cardinals) {
        EXPECT_EQ(SpokenNumbers::parseCardinal(words), expected) << ::testing::PrintToString(words);
    }
    EXPECT_EQ(SpokenNumbers::parseOrdinal({"fifth"}), 5);
    EXPECT_EQ(SpokenNumbers::parseOrdinal({"twenty", "first"}), 21);
    EXPECT_EQ(SpokenNumbers::parseOrdinal({"thirty", "first"}), 31);
    EXPECT_EQ(SpokenNumbers::parseOrdinal({"twenty"}), std::nullopt);
    // The words before the ordinal have to fit together as well, and "two two" does not.
    EXPECT_EQ(SpokenNumbers::parseOrdinal({"two", "two", "first"}), std::nullopt);
    EXPECT_EQ(SpokenNumbers::parseOrdinal({}), std::nullopt);
    // Hyphens and whitespace separate words, and a run of spaces gives no empty word. A comma does
    // not separate, so "x,y" stays one token that matches no number word.
    EXPECT_EQ(SpokenNumbers::tokens("Twenty-Five\tand\nsix  x,y"),
              (std::vector<std::string>{"twenty", "five", "and", "six", "x,y"}));
    // Adding or removing a number word changes this count.
    EXPECT_EQ(SpokenNumbers::numberWords().size(), 33u);
}

TEST(SpokenNumbers, MagnitudesAddUp) {
    std::vector<std::string> words;
    for (int i = 0; i < 9; ++i) {
        // One round is 99 times 100 times a billion, or 9,900,000,000,000.
        words.insert(words.end(), {"ninety", "nine", "hundred", "billion"});
    }
    // Repeated magnitudes are summed rather than replaced, so nine rounds give 89,100,000,000,000,
    // far beyond 32 bits.
    EXPECT_EQ(SpokenNumbers::parseCardinal(words), 9 * 9'900'000'000'000LL);
}

TEST(SpokenNumberFormatter, GroupsThousands) {
    EXPECT_EQ(SpokenNumberFormatter::grouped(0), "0");
    // Three digits are the longest number without a separator; the next value up gets the first
    // comma.
    EXPECT_EQ(SpokenNumberFormatter::grouped(999), "999");
    EXPECT_EQ(SpokenNumberFormatter::grouped(1000), "1,000");
    EXPECT_EQ(SpokenNumberFormatter::grouped(25000), "25,000");
    EXPECT_EQ(SpokenNumberFormatter::grouped(1234567), "1,234,567");
    // The largest 64-bit value has nineteen digits, so its first group holds a single digit and no
    // comma may come before it.
    EXPECT_EQ(SpokenNumberFormatter::grouped(std::numeric_limits<std::int64_t>::max()),
              "9,223,372,036,854,775,807");
}

} // namespace
} // namespace orlune
