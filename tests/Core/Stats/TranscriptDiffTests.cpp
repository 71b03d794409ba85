#include "Core/Stats/TranscriptDiff.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace orlune {

void PrintTo(const DiffSegment& s, std::ostream* os) {
    const char* kind = s.kind == DiffSegment::Kind::equal      ? "="
                       : s.kind == DiffSegment::Kind::inserted ? "+"
                                                               : "-";
    *os << kind << "\"" << s.text << "\"";
}

namespace {

using K = DiffSegment::Kind;

struct DiffCase {
    const char* name;
    const char* raw;
    const char* cleaned;
    std::vector<DiffSegment> expected;
};

class TranscriptDiffSegments : public ::testing::TestWithParam<DiffCase> {};

TEST_P(TranscriptDiffSegments, Table) {
    const auto& c = GetParam();
    EXPECT_EQ(TranscriptDiff::segments(c.raw, c.cleaned), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TranscriptDiffSegments,
    ::testing::Values(
        DiffCase{"identical", "a b c", "a b c", {{"a b c", K::equal}}},
        DiffCase{"spacingOnly", "a  b\nc", " a b\r\n\tc ", {{"a b c", K::equal}}},
        DiffCase{"emptyOld", "", "new words", {{"new words", K::inserted}}},
        DiffCase{"emptyNew", "old words", " ", {{"old words", K::removed}}},
        DiffCase{"bothEmpty", "", "\n", {}},
        DiffCase{"fillerAndPunctuation",
                 "um I think we should go",
                 "I think we should go.",
                 {{"um", K::removed},
                  {"I think we should", K::equal},
                  {"go", K::removed},
                  {"go.", K::inserted}}},
        DiffCase{"replacementRemovedFirst",
                 "meet at five",
                 "meet at 5 pm",
                 {{"meet at", K::equal}, {"five", K::removed}, {"5 pm", K::inserted}}},
        DiffCase{"caseMatters", "Hello", "hello", {{"Hello", K::removed}, {"hello", K::inserted}}},
        DiffCase{"swapKeepsOneCommonWord",
                 "a b",
                 "b a",
                 {{"a", K::removed}, {"b", K::equal}, {"a", K::inserted}}},
        DiffCase{"insertionInside",
                 "one three",
                 "one two three",
                 {{"one", K::equal}, {"two", K::inserted}, {"three", K::equal}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TranscriptDiff, SegmentsRecreateBothTexts) {
    const std::string raw = "so um the the plan is uh to ship on friday okay";
    const std::string cleaned = "So, the plan is to ship on Friday.";
    std::string oldSide;
    std::string newSide;
    for (const auto& s : TranscriptDiff::segments(raw, cleaned)) {
        if (s.kind != K::inserted) {
            oldSide += (oldSide.empty() ? "" : " ") + s.text;
        }
        if (s.kind != K::removed) {
            newSide += (newSide.empty() ? "" : " ") + s.text;
        }
    }
    EXPECT_EQ(oldSide, raw);
    EXPECT_EQ(newSide, cleaned);
}

TEST(TranscriptDiff, LongTextsWithFewChanges) {
    std::string raw;
    std::string cleaned;
    for (int i = 0; i < 3000; ++i) {
        raw += "w" + std::to_string(i) + " ";
        cleaned += (i % 500 == 0 ? "x" : "w") + std::to_string(i) + " ";
    }
    const auto segments = TranscriptDiff::segments(raw, cleaned);
    // Six replaced words, each a removed and an inserted run, each followed by an equal run.
    EXPECT_EQ(segments.size(), 6u * 3u);
    EXPECT_EQ(segments.front(), (DiffSegment{"w0", K::removed}));
}

// The column search gives exactly the segments of the search that keeps every round, ties
// between equally short scripts included, on random texts over small vocabularies (where ties
// abound), on long texts with a few changes and on long unrelated ones.
TEST(TranscriptDiff, ColumnSearchGivesTheSegmentsOfTheEveryRoundSearch) {
    std::uint32_t seed = 4242;
    const auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    const auto text = [&next](std::size_t words, std::uint32_t vocabulary) {
        std::string out;
        for (std::size_t i = 0; i < words; ++i) {
            out += "w" + std::to_string(next(vocabulary)) + (next(7) == 0 ? "\n" : " ");
        }
        return out;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::uint32_t vocabulary = 1 + next(6);
        const std::string raw = text(next(40), vocabulary);
        const std::string cleaned = text(next(40), vocabulary);
        ASSERT_EQ(TranscriptDiff::segments(raw, cleaned),
                  TranscriptDiff::segmentsKeepingEveryRound(raw, cleaned))
            << raw << " | " << cleaned;
    }
    for (int round = 0; round < 20; ++round) {
        const std::string raw = text(200 + next(400), 2 + next(30));
        std::string cleaned;
        for (const auto& word : TranscriptDiff::words(raw)) {
            const auto change = next(40);
            cleaned += change == 0 ? "" : (change == 1 ? "x " + word : word) + " ";
        }
        ASSERT_EQ(TranscriptDiff::segments(raw, cleaned),
                  TranscriptDiff::segmentsKeepingEveryRound(raw, cleaned));
        const std::string unrelated = text(200 + next(400), 2 + next(30));
        ASSERT_EQ(TranscriptDiff::segments(raw, unrelated),
                  TranscriptDiff::segmentsKeepingEveryRound(raw, unrelated));
    }
}

TEST(TranscriptDiff, MergeRunsJoinsAdjacentKinds) {
    EXPECT_EQ(
        TranscriptDiff::mergeRuns({{"a", K::equal},
                                   {"b", K::equal},
                                   {"c", K::removed},
                                   {"d", K::inserted},
                                   {"e", K::inserted}}),
        (std::vector<DiffSegment>{{"a b", K::equal}, {"c", K::removed}, {"d e", K::inserted}}));
    EXPECT_EQ(TranscriptDiff::words(" a\u00A0b\u2028c "),
              (std::vector<std::string>{"a", "b", "c"}));
}

} // namespace
} // namespace orlune
