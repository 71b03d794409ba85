/*
 * Key text is decoded as UTF-8 and scanned by code point, so white space outside ASCII is found
 * too.
 */
#include "Core/Credentials/APIKeyText.hpp"

#include "Core/Text/CharacterClass.hpp"

#include <unicode/utf8.h>

namespace orlune {

bool APIKeyText::containsWhitespace(std::string_view key) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
    const auto length = static_cast<int32_t>(key.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative value for malformed bytes; they are passed over.
        if (c >= 0 && text::isWhitespaceOrNewline(c)) {
            return true;
        }
    }
    return false;
}

} // namespace orlune
