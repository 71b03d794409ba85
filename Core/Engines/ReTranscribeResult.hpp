#pragma once

#include "Core/Base/Uuid.hpp"

#include <string>

namespace orlune {

// One row of re-transcribing a saved dictation with another engine and style.
struct ReTranscribeResult {
    Uuid id;
    // Label of the engine option that produced it.
    std::string engineLabel;
    // Name of the style preset that cleaned it.
    std::string styleName;
    std::string rawText;
    // May be empty.
    std::string cleanedText;

    // The cleaned text when it is not empty, otherwise the raw text.
    const std::string& displayText() const { return cleanedText.empty() ? rawText : cleanedText; }

    bool operator==(const ReTranscribeResult&) const = default;
};

} // namespace orlune
