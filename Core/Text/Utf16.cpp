#include "Core/Text/Utf16.hpp"

#include <unicode/utf8.h>

namespace orlune::text {

icu::UnicodeString toUtf16(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUtf8(const icu::UnicodeString& utf16) {
    std::string out;
    utf16.toUTF8String(out);
    return out;
}

std::string toUtf8(const icu::UnicodeString& utf16, int32_t start, int32_t length) {
    std::string out;
    utf16.tempSubString(start, length).toUTF8String(out);
    return out;
}

int32_t utf16Length(std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto size = static_cast<int32_t>(utf8.size());
    int32_t units = 0;
    for (int32_t i = 0; i < size;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, size, c);
        // An ill-formed sequence reads as one U+FFFD, exactly as toUtf16 converts it.
        units += c < 0 ? 1 : U16_LENGTH(c);
    }
    return units;
}

bool isValidUtf8(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(data, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

} // namespace orlune::text
