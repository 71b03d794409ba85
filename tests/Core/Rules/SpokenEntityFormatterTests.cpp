#include "Core/Rules/SpokenEntityFormatter.hpp"
#include "Core/Text/Utf16.hpp"
#include "tests/Core/Rules/RuleCase.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testing::RuleCase;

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

} // namespace
} // namespace orlune

namespace orlune {
namespace {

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
    const SpokenEntityFormatter composite;
    const auto reference = [&](const std::string& text) {
        std::string out;
        std::size_t start = 0;
        while (true) {
            const auto end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            icu::UnicodeString current =
                SpokenPhoneFormatter::formatEveryPosition(text::toUtf16(line));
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
    };
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const int words = 1 + static_cast<int>(next() % 14);
        for (int w = 0; w < words; ++w) {
            const auto& word = vocabulary[next() % vocabulary.size()];
            const auto gap = next() % 6;
            text += gap == 0 ? "" : (gap == 1 ? "  " : (gap == 2 ? "-" : " "));
            text += word;
        }
        ASSERT_EQ(composite.format(text), reference(text)) << text;
    }
}

} // namespace
} // namespace orlune
