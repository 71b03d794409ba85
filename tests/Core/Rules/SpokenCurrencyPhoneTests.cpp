/*
 * Checks the formatters for spoken money amounts and spoken phone numbers, one case table for
 * each. Both have to take a complete number or leave the words alone, so many cases place a
 * magnitude, a decimal "point" or another number beside the words that would otherwise match. A
 * trace names the input of a failing case, and the loop goes on to the next one.
 */
#include "Core/Rules/SpokenCurrencyFormatter.hpp"
#include "Core/Rules/SpokenPhoneFormatter.hpp"
#include "tests/Core/Rules/RuleCase.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testsupport::RuleCase;

TEST(SpokenCurrencyFormatter, CaseTable) {
    // Cents must stay below one hundred: with "one hundred cents" the dollars before them are left
    // as spoken too. Cents on their own get a zero dollar part, so "five cents" is "$0.05".
    const std::vector<RuleCase> cases{
        {"twelve dollars and fifty cents", "$12.50"},
        {"one dollar", "$1"},
        {"twenty five dollars and five cents", "$25.05"},
        {"Ten Dollars", "$10"},
        {"five dollars", "$5"},
        {"zero dollars", "$0"},
        {"one thousand two hundred dollars", "$1,200"},
        {"twelve dollars and one hundred cents", "twelve dollars and one hundred cents"},
        {"fifty cents", "$0.50"},
        {"zero cents", "$0.00"},
        {"five cents", "$0.05"},
        {"a dollar and dollars", "a dollar and dollars"},
        // Cents after dollars without "and" belong to the same amount.
        {"twelve dollars fifty cents", "$12.50"},
        {"it was twenty-five dollars", "it was $25"},
        {"twenty dollars ten items", "$20 ten items"},
        // Part of a longer number: a decimal, a magnitude above the table.
        {"two point five million dollars", "two point five million dollars"},
        {"nine trillion seven hundred dollars", "nine trillion seven hundred dollars"},
        {"point five cents", "point five cents"},
        {"the point is twenty dollars", "the point is $20"},
    };
    const SpokenCurrencyFormatter formatter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatter.format(c.input), c.expected);
    }
    // Without the leading zero, twenty five dollars and five cents would read "$25.5".
    EXPECT_EQ(SpokenCurrencyFormatter::twoDigits(5), "05");
    EXPECT_EQ(SpokenCurrencyFormatter::twoDigits(42), "42");
}

TEST(SpokenPhoneFormatter, CaseTable) {
    // Seven digits are split 3-4, ten get an area code in brackets, and eleven starting with one
    // keep that one in front. Eight are joined without separators, while six are too few and stay
    // words. In "one hundred and five five five one two one two five" the first "five" belongs to
    // the hundred, so the seven digits after it give "551-2125". In "six seven thousand" the
    // "seven" belongs to the thousand, which leaves six.
    const std::vector<RuleCase> cases{
        {"five five five one two one two", "555-1212"},
        {"four one five five five five one two one two", "(415) 555-1212"},
        {"one four one five five five five one two one two", "1 (415) 555-1212"},
        {"five five five oh one oh one", "555-0101"},
        {"one two three four five six", "one two three four five six"},
        {"five-five-five-one-two-one-two", "555-1212"},
        {"one two three four five six seven eight", "12345678"},
        {"Call Five Five Five one two one two now", "Call 555-1212 now"},
        // A digit run never starts or ends inside another number, nor touches a decimal.
        {"forty four one two three four five six seven eight", "forty four 12345678"},
        {"forty-four one two three four five six seven eight", "forty-four 12345678"},
        {"one two three four five six seven thousand",
         "one two three four five six seven thousand"},
        {"one hundred five five five one two one two",
         "one hundred five five five one two one two"},
        {"one hundred and five five five one two one two five", "one hundred and five 551-2125"},
        {"point five five five one two one two", "point five five five one two one two"},
        {"five five five one two one two point", "555-1212 point"},
    };
    const SpokenPhoneFormatter formatter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatter.format(c.input), c.expected);
    }
}

} // namespace
} // namespace orlune
