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

    // A shortest edit script over words (Myers), as runs; at each place removed words come
    // before inserted ones. Words compare exactly (case and punctuation included); spacing and
    // line breaks are not kept.
    static std::vector<DiffSegment> segments(std::string_view fromRaw, std::string_view toCleaned);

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
