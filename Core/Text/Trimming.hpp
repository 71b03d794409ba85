#pragma once

#include <string>
#include <string_view>

namespace orlune::text {

// Removes white space and line breaks (isWhitespaceOrNewline) from both ends. A CR LF pair or a
// character with combining marks is removed only as a whole character.
std::string trimmed(std::string_view s);

// Removes leading and trailing characters whose first code point is white space, a line break,
// punctuation or a symbol (the heuristic title's word stripping).
std::string trimmedOfPunctuationAndSymbols(std::string_view s);

// True when the text is empty after trimming.
bool isBlank(std::string_view s);

} // namespace orlune::text
