#include "Core/Text/ControlCharacters.hpp"

#include <unicode/utf8.h>

#include <cstdint>

namespace orlune::text {
namespace {

bool isDropped(UChar32 c) {
    if (c == u'\t' || c == u'\n') {
        return false;
    }
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

std::string withoutControlCharacters(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto length = static_cast<std::int32_t>(s.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // A negative code point is a byte that is not UTF-8: it goes too.
        if (c >= 0 && !isDropped(c)) {
            out.append(
                s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

} // namespace orlune::text
