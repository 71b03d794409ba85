#include "Core/Rules/SpokenEntityFormatter.hpp"
#include "Core/Text/Utf16.hpp"
#include "tests/Core/Rules/RuleCase.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testsupport::RuleCase;

TEST(SpokenEntityFormatter, CaseTable) {
    const std::vector<RuleCase> cases{
        {"", ""},
        {"nothing special here", "nothing special here"},
        {"call five five five one two one two at three thirty pm", "call 555-1212 at 3:30 PM"},
        {"it costs twenty five dollars and fifty cents", "it costs $25.50"},
        {"mail john at example dot com by march third", "mail john@example.com by march 3"},
        {"we need one hundred and twenty chairs and nine tables",
         "we need 120 chairs and nine tables"},
        {"first line\n\ntwenty dollars", "first line\n\n$20"},
        {"five five five\none two one two", "five five five\none two one two"},
        {"twelve pm and twenty five dollars", "12 PM and $25"},
        {"which one am I", "which one am I"},
    };
    const SpokenEntityFormatter formatter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatter.format(c.input), c.expected);
    }
}

// A number is written whole or left exactly as spoken; each case beside the neighbours that
// must keep their figures.
TEST(SpokenEntityFormatter, NumbersAreWrittenWholeOrNotAtAll) {
    const std::vector<RuleCase> cases{
        // Ordinals are no number words outside dates.
        {"the twenty first century", "the twenty first century"},
        {"my twenty first birthday", "my twenty first birthday"},
        {"he finished forty second", "he finished forty second"},
        {"one hundred twenty first", "one hundred twenty first"},
        {"one hundred and first", "one hundred and first"},
        {"the twenty-first century", "the twenty-first century"},
        {"two thousand fortieth", "two thousand fortieth"},
        {"we took twenty five first class seats", "we took 25 first class seats"},
        {"march twenty first", "march 21"},
        // A date takes the day and leaves its year to the number pass.
        {"july twenty fifth two thousand twelve", "july 25 2012"},
        {"July twenty fifth, two thousand twelve", "July 25, 2012"},
        {"july twenty fifth two thousand and twelve", "july 25 2012"},
        {"july twenty fifth", "july 25"},
        {"two thousand twelve copies", "2,012 copies"},
        {"july twenty twenty", "july twenty twenty"},
        {"december thirty first nineteen ninety nine", "december 31 nineteen ninety nine"},
        // Decades.
        {"the nineteen eighties", "the nineteen eighties"},
        {"the nineteen-nineties", "the nineteen-nineties"},
        {"back in the eighties", "back in the eighties"},
        // What follows an amount in figures.
        {"seventy five dollars sixty three", "$75 sixty three"},
        {"seventy five dollars and sixty three", "$75 and sixty three"},
        {"seventy five dollars sixty three cents", "$75.63"},
        {"seventy five dollars and sixty three cents", "$75.63"},
        {"twenty dollars for thirty people", "$20 for 30 people"},
        {"twelve dollars and fifty cents", "$12.50"},
        // Phone numbers start and end on digits of their own.
        {"plus forty four one two three one two three five six seven eight",
         "plus 44 (123) 123-5678"},
        {"forty four one two three", "forty four one two three"},
        {"one two three four five six seven eight hundred", "123-4567 800"},
        {"call five five five one two one two", "call 555-1212"},
        {"four one five five five five one two one two", "(415) 555-1212"},
        // Runs beyond the magnitudes.
        {"nine trillion seven hundred eighty nine billion three hundred eighty two million five "
         "hundred thirty six thousand one hundred thirty",
         "nine trillion seven hundred eighty nine billion three hundred eighty two million five "
         "hundred thirty six thousand one hundred thirty"},
        {"twenty trillion", "twenty trillion"},
        {"twenty billion", "20,000,000,000"},
        {"one hundred and twenty three thousand four hundred fifty six", "123,456"},
        // Decimals are not formed, so no half of one is either.
        {"it costs two point five million dollars", "it costs two point five million dollars"},
        {"we grew by twelve point five percent", "we grew by twelve point five percent"},
        {"point twenty five", "point twenty five"},
        {"twelve point oh five", "twelve point oh five"},
        {"at this point twenty people left", "at this point twenty people left"},
        {"twenty points", "20 points"},
        {"the point is twenty dollars", "the point is $20"},
        {"five five five one two one two point five", "five five five one two one two point five"},
        // The sign stays beside the figure.
        {"minus twenty dollars", "minus $20"},
        {"negative twelve degrees", "negative 12 degrees"},
        // An hour word that ends another number is no hour.
        {"twenty three pm", "23 pm"},
        {"one hundred five o'clock", "105 o'clock"},
        {"three thirty pm", "3:30 PM"},
    };
    const SpokenEntityFormatter formatter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatter.format(c.input), c.expected);
    }
}

} // namespace
} // namespace orlune

namespace orlune {
namespace {

// What the members' whole-text passes give, line by line.
std::string wholeTextPasses(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        icu::UnicodeString current = SpokenPhoneFormatter::formatEveryPosition(text::toUtf16(line));
        current = SpokenCurrencyFormatter::formatEveryPosition(current);
        current = SpokenDateTimeFormatter::formatEveryPosition(current);
        current = SpokenContactFormatter::formatEveryPosition(current);
        out += text::toUtf8(SpokenNumberFormatter::formatEveryPosition(current));
        if (end == std::string::npos) {
            return out;
        }
        out += '\n';
        start = end + 1;
    }
}

// Random texts of up to 14 words of the vocabulary, joined by nothing, one or two spaces or a
// hyphen: the composite must give what the whole-text passes give on each.
void expectStretchesAgree(const std::vector<std::string>& vocabulary, std::uint32_t seed,
                          int rounds) {
    const SpokenEntityFormatter composite;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < rounds; ++round) {
        std::string text;
        const int words = 1 + static_cast<int>(next() % 14);
        for (int w = 0; w < words; ++w) {
            const auto& word = vocabulary[next() % vocabulary.size()];
            const auto gap = next() % 6;
            text += gap == 0 ? "" : (gap == 1 ? "  " : (gap == 2 ? "-" : " "));
            text += word;
        }
        ASSERT_EQ(composite.format(text), wholeTextPasses(text)) << text;
    }
}

// The members search only the stretches of words their expressions can match; on any text the
// composite must give exactly what the members' whole-text passes give, line by line.
TEST(SpokenEntityFormatter, StretchesGiveWhatWholeTextPassesGive) {
    const std::vector<std::string> vocabulary{
        "one",     "two",     "five",  "twenty", "Twenty", "hundred", "and",    "dollars", "cents",
        "dot",     "com",     "at",    "john",   "march",  "first",   "pm",     "a.m.",    "p.",
        "m.",      "o'clock", "oh",    "seven",  "nine",   "-",       ",",      ".",       "?",
        "ſix",     "café",    "5",     "x_1",    "—",      "twelve",  "\n",     "thirty",  "am",
        "I",       "ten",     "(",     ")",      "\"",     "eleven",  "fifty",  "cent",    "K",
        "example", "org",     "uk",    "co",     "\u0001", "_",       "i",      "clock",   "o",
        "'",       "a",       "p.m.x", "Ian",    "I'll",   "june",    "second", "dollar"};
    expectStretchesAgree(vocabulary, 12345, 5000);
}

// The same with the words whose neighbourhood decides whether a number is written: decimals,
// ordinals, decades, larger magnitudes, a date's year and an amount's loose cents.
TEST(SpokenEntityFormatter, StretchesGiveWhatWholeTextPassesGiveAroundNumbers) {
    const std::vector<std::string> vocabulary{
        "twenty",   "five",     "four",     "forty",  "one",   "two",   "three",    "thousand",
        "hundred",  "and",      "point",    "Point",  "first", "fifth", "fortieth", "hundredth",
        "eighties", "nineteen", "trillion", "july",   "July",  "25",    "$",        "$75",
        ",",        ".",        "dollars",  "cents",  "sixty", "pm",    "o'clock",  "seven",
        "eight",    "nine",     "oh",       "twelve", "firſt", "ſix",   "x",        "2012",
        "$1,200",   "12.50",    "\u00a0",   "\n",     "minus", "ten"};
    expectStretchesAgree(vocabulary, 777, 8000);
}

} // namespace
} // namespace orlune
