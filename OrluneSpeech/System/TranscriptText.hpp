#pragma once

#include <string>
#include <string_view>

namespace orlune {

// The joining rule for transcript pieces, shared by the live and the whole-file transcribers.
class TranscriptText {
public:
    TranscriptText() = delete;

    // Characters appended to the preceding text without a space.
    static constexpr std::string_view attachingPunctuation = ",.!?;:";

    // `committed` followed by `piece`: directly when either is empty, when `committed` ends or
    // `piece` begins with a space (U+0020 only), or when `piece` begins with attaching
    // punctuation; otherwise with one space between them.
    static std::string joined(std::string_view committed, std::string_view piece);
};

} // namespace orlune
