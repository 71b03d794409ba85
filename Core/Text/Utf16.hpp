#pragma once

#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace orlune::text {

// UTF-8 at every interface; UTF-16 (ICU's UnicodeString) inside the kit, where ranges the rule
// engines state in UTF-16 units are kept. Invalid UTF-8 becomes U+FFFD.
icu::UnicodeString toUtf16(std::string_view utf8);
std::string toUtf8(const icu::UnicodeString& utf16);
std::string toUtf8(const icu::UnicodeString& utf16, int32_t start, int32_t length);

// Whether `bytes` are well-formed UTF-8 (no stray, overlong or surrogate sequences).
bool isValidUtf8(std::string_view bytes);

// Number of UTF-16 code units of a UTF-8 text (the length the Parts' ranges are counted in).
int32_t utf16Length(std::string_view utf8);

} // namespace orlune::text
