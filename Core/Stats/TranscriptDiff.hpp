#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// One run of a word diff: words joined with single spaces, and whether they are in both texts,
// only in the new one or only in the old one.
struct DiffSegment {
    enum class Kind { equal, inserted, removed };

    std::string text;
    Kind kind = Kind::equal;

    bool operator==(const DiffSegment&) const = default;
};

// Word-by-word comparison of the spoken transcript with the cleaned text. Pure, thread-safe.
struct TranscriptDiff {
    TranscriptDiff() = delete;

    // A shortest edit script over words, as runs; at each place removed words come before
    // inserted ones. Words compare exactly (case and punctuation included); spacing and line
    // breaks are not kept. Of the shortest scripts it gives the one Myers' greedy search finds.
    // Time grows with the product of the word counts (a 64th of it), memory with one count
    // times the square root of the other: for two unrelated 30,000-word texts its tables take
    // about 1.3 MB, 7 MB in all with the words.
    static std::vector<DiffSegment> segments(std::string_view fromRaw, std::string_view toCleaned);

    // The same segments from Myers' greedy search keeping every round, whose memory grows with
    // the square of the number of edits (287 MB for two unrelated 3,000-word texts). Kept to
    // check segments() against and to measure it by.
    static std::vector<DiffSegment> segmentsKeepingEveryRound(std::string_view fromRaw,
                                                              std::string_view toCleaned);

    // The words of a text: split at white space and line breaks, empty parts dropped.
    static std::vector<std::string> words(std::string_view text);

    // Joins adjacent segments of one kind into one, their texts separated by single spaces.
    static std::vector<DiffSegment> mergeRuns(const std::vector<DiffSegment>& segments);
};

} // namespace orlune

template <>
struct std::hash<orlune::DiffSegment::Kind> {
    std::size_t operator()(orlune::DiffSegment::Kind k) const noexcept {
        return std::hash<int>{}(static_cast<int>(k));
    }
};
