#pragma once

#include "Core/Styles/StylePreset.hpp"

#include <string>
#include <string_view>

namespace orlune {

// The rule-based part of a style choice: "bullets" makes one bullet per sentence, "crisp"
// drops hedge words and shortens wordy phrases, "formal" drops casual fillers and writes
// contractions out. Every other preset passes the text unchanged. Pure; may run on any
// thread.
struct StyleTransform {
    // Only the preset's id is read.
    std::string apply(std::string_view text, const StylePreset& style) const;
};

} // namespace orlune
