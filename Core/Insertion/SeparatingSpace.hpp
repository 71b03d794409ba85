#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The one blank a typist puts between what a field holds and a dictation added after it: one
// after a word or a sentence's end; none at the start of the field, after white space or an
// opening bracket or quote, and none before punctuation that closes onto the text before it
// (".", ",", ")", "…"). Pure; any thread.
struct SeparatingSpace {
    // `text` as it is to be inserted after `before`, the field's text before the insertion
    // point (a few characters are enough); none when the field cannot be read, and then the
    // text is left as it is.
    static std::string joined(const std::optional<std::string>& before, const std::string& text);
};

} // namespace orlune
