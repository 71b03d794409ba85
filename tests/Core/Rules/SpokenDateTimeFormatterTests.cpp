/*
 * Checks that spoken clock times and month days become figures, and that the same words stay
 * untouched when they belong to another number or to plain speech. A fixed table covers the
 * grammar case by case. A second test then feeds random word sequences to format, which searches
 * selected stretches of the text, and compares the result with formatEveryPosition, which serves
 * as the reference.
 */
#include "Core/Rules/SpokenDateTimeFormatter.hpp"
#include "Core/Text/Utf16.hpp"
#include "tests/Core/Rules/RuleCase.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testsupport::RuleCase;

TEST(SpokenDateTimeFormatter, CaseTable) {
    // Minutes have to be below sixty and hours between one and twelve, so "three sixty pm" and
    // "thirteen pm" stay. A month that is also a common verb, as in "may fifth", is left alone. An
    // ordinal day may be followed by another number, but a cardinal day may not: "march first
    // second" gives "march 1 second", while "april one two" is unchanged.
    const std::vector<RuleCase> cases{
        {"three thirty p.m.", "3:30 PM."},
        {"three thirty pm", "3:30 PM"},
        {"eleven fifteen a.m.", "11:15 AM."},
        {"see you at three p.m. tomorrow", "see you at 3 PM. tomorrow"},
        {"seven AM", "7 AM"},
        {"twelve forty five pm", "12:45 PM"},
        {"three zero pm", "3:00 PM"},
        {"three sixty pm", "three sixty pm"},
        {"three oh five pm", "three oh five pm"},
        {"thirteen pm and zero am", "thirteen pm and zero am"},
        // The verb "am" before "I" is no meridiem.
        {"which one am I", "which one am I"},
        {"which one am I?", "which one am I?"},
        {"so which one am i", "so which one am i"},
        {"wake me at six am", "wake me at 6 AM"},
        {"at six a.m. I left", "at 6 AM. I left"},
        {"at six am Ian called", "at 6 AM Ian called"},
        {"seven o'clock, seven oclock and seven o clock", "7 o'clock, 7 o'clock and 7 o'clock"},
        {"december thirty first", "december 31"},
        {"march thirty second", "march thirty second"},
        {"march twenty first", "march 21"},
        {"March twenty-first", "March 21"},
        {"January fifth", "January 5"},
        {"april one", "april 1"},
        {"may fifth", "may fifth"},
        // The day is taken from the words that make one; the rest is another number.
        {"january fifth twenty twenty four", "january 5 twenty twenty four"},
        {"july twenty fifth two thousand twelve", "july 25 two thousand twelve"},
        {"march first second", "march 1 second"},
        {"april one two", "april one two"},
        {"march twenty point five", "march twenty point five"},
        {"march thirty second two", "march thirty second two"},
        {"twenty three pm", "twenty three pm"},
        {"one hundred and five pm", "one hundred and five pm"},
        {"between four and five pm", "between four and 5 PM"},
        {"twenty-one o'clock", "twenty-one o'clock"},
        {"nothing to see", "nothing to see"},
    };
    const SpokenDateTimeFormatter formatter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatter.format(c.input), c.expected);
    }
}

} // namespace
} // namespace orlune

namespace orlune {
namespace {

TEST(SpokenDateTimeFormatter, StretchesGiveWhatWholeTextPassesGive) {
    // The fragments "p.", "m.", "a" and "o" can combine into a meridiem or "o'clock" across gaps,
    // and the non-ASCII entries test word boundaries beyond plain letters.
    const std::vector<std::string> vocabulary{
        "one",   "three",  "twelve", "thirty", "forty", "five",   "am",     "pm",      "a.m.",
        "p.",    "m.",     "a",      "m",      "I",     "i",      "Ian",    "o'clock", "o",
        "clock", "oclock", "march",  "june",   "first", "twenty", "second", "and",     "-",
        ".",     ",",      "x",      "9",      "é",     "\u2019", "I'll",   "'",       "ten"};
    const SpokenDateTimeFormatter formatter;
    // A constant seed makes a failing sample come back on the next run. Changing the number or
    // order of the draws below changes the samples that follow.
    std::uint32_t seed = 99;
    const auto next = [&seed] {
        // Unsigned arithmetic wraps at 32 bits, which this generator relies on.
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after few steps, and the lowest just alternates,
        // so they are dropped before the remainder is taken.
        return seed >> 8;
    };
    for (int round = 0; round < 4000; ++round) {
        std::string sample;
        const int count = 1 + static_cast<int>(next() % 9);
        for (int i = 0; i < count; ++i) {
            const auto gap = next() % 5;
            // One draw in five glues the word to the text before it, so "p." and "m." can form
            // "p.m."; another one in five gives two spaces.
            sample += gap == 0 ? "" : (gap == 1 ? "  " : " ");
            sample += vocabulary[next() % vocabulary.size()];
        }
        const auto text16 = text::toUtf16(sample);
        // ASSERT ends the test at the first difference, and the sample is printed with it.
        ASSERT_EQ(text::toUtf8(formatter.format(text16)),
                  text::toUtf8(SpokenDateTimeFormatter::formatEveryPosition(text16)))
            << sample;
    }
}

} // namespace
} // namespace orlune
