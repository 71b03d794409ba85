/*
 * Checks the speaking rate, the one-line summary and the word count, each a plain function of its
 * arguments with no shared state. Most cases are tables of inputs and exact results, centred on
 * rounding, zero and negative values, and Unicode white space.
 */
#include "Core/Stats/SpeechStats.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orlune {
namespace {

// The rate is words * 60 / seconds, so 45 words in 20 s give 135. A zero or negative duration
// gives 0 rather than a division by zero or a negative rate.
TEST(SpeechStatsWordsPerMinute, Table) {
    struct Case {
        std::int64_t words;
        Duration duration;
        std::int64_t wpm;
    };
    for (const auto& c : {
             Case{10, Duration(), 0},
             Case{0, Duration::seconds(30), 0},
             Case{45, Duration::seconds(20), 135},
             Case{1, Duration::milliseconds(400), 150},
             Case{10, Duration::seconds(5), 120},
             Case{1, -Duration::seconds(5), 0},
             // 1 word in 2.4 s is exactly 25 wpm; 1 in 0.96 s is 62.5, rounded away from zero.
             Case{1, Duration::milliseconds(960), 63},
         }) {
        EXPECT_EQ(SpeechStats::wordsPerMinute(c.words, c.duration), c.wpm)
            << c.words << " words in " << c.duration.toSeconds() << " s";
    }
}

TEST(SpeechStatsWordsPerMinute, AHugeRateSaturatesInsteadOfOverflowing) {
    // The largest count over the shortest duration used here far exceeds 64 bits, so the result
    // must stop at the maximum.
    EXPECT_EQ(SpeechStats::wordsPerMinute(std::numeric_limits<std::int64_t>::max(),
                                          Duration::fromAttoseconds(1)),
              std::numeric_limits<std::int64_t>::max());
}

TEST(SpeechStatsSummary, Table) {
    struct Case {
        std::int64_t words;
        std::optional<std::int64_t> wpm;
        const char* summary;
    };
    // A missing, zero or negative rate leaves out the separator and the rate. Only a count of 1
    // takes the singular "word".
    for (const auto& c : {
             Case{1, std::nullopt, "1 word"},
             Case{0, std::nullopt, "0 words"},
             Case{12, 0, "12 words"},
             Case{1, 60, "1 word \u00B7 60 wpm"},
             Case{42, 120, "42 words \u00B7 120 wpm"},
             Case{10, std::nullopt, "10 words"},
             Case{3, -4, "3 words"},
         }) {
        EXPECT_EQ(SpeechStats::summary(c.words, c.wpm), c.summary);
    }
}

TEST(SpeechStatsWordCount, RunsOfNonWhitespaceCharacters) {
    EXPECT_EQ(SpeechStats::wordCount(""), 0);
    // The no-break space and the ideographic space count as white space too.
    EXPECT_EQ(SpeechStats::wordCount(" \t\r\n\u00A0\u3000"), 0);
    EXPECT_EQ(SpeechStats::wordCount("one"), 1);
    // Repeated spaces, a line break and a paragraph separator each end a word without adding empty
    // ones.
    EXPECT_EQ(SpeechStats::wordCount("  one  two\r\nthree\u2029four "), 4);
    // A combining mark after a space belongs to the space's character, which is white space.
    EXPECT_EQ(SpeechStats::wordCount("e\u0301t\u00E9 \U0001F44D\U0001F3FD"), 2);
}

} // namespace
} // namespace orlune
