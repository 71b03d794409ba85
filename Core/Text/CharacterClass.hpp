#pragma once

#include <unicode/umachine.h>

namespace orlune::text {

// Unicode properties of one code point, as the Parts use them.

// White space and line breaks: general category Zs/Zl/Zp, U+0009...U+000D and U+0085.
bool isWhitespaceOrNewline(UChar32 c);
// Line breaks only: U+000A...U+000D, U+0085, U+2028, U+2029.
bool isNewline(UChar32 c);
// White space without line breaks: Zs and U+0009.
bool isWhitespace(UChar32 c);
// General category P* (punctuation).
bool isPunctuation(UChar32 c);
// General category S* (symbols).
bool isSymbol(UChar32 c);
// General category L* / N* / L* or N*.
bool isLetter(UChar32 c);
bool isDigitOrNumber(UChar32 c);
bool isAlphanumeric(UChar32 c);
// General category Lu / Ll.
bool isUppercase(UChar32 c);
bool isLowercase(UChar32 c);

} // namespace orlune::text
