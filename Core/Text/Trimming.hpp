#pragma once

#include <string>
#include <string_view>

namespace orlune::text {

// Removes white space and line breaks (isWhitespaceOrNewline) from both ends, a whole character
// at a time: a character goes when its first code point is in the set, so a CR LF pair or a space
// carrying a combining mark goes as a whole and a cluster is never split.
std::string trimmed(std::string_view s);

// Removes leading and trailing characters whose first code point is white space, a line break,
// punctuation or a symbol (the heuristic title's word stripping).
std::string trimmedOfPunctuationAndSymbols(std::string_view s);

// True when the text is empty after trimming.
bool isBlank(std::string_view s);

} // namespace orlune::text
