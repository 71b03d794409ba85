#pragma once

#include <string_view>

namespace orlune {

// What the online clients check of a key before it leaves the machine. Pure.
struct APIKeyText {
    APIKeyText() = delete;

    // Any white space or line break (isWhitespaceOrNewline) anywhere in the text: a key pasted
    // with one inside is refused rather than sent broken.
    static bool containsWhitespace(std::string_view key);
};

} // namespace orlune
