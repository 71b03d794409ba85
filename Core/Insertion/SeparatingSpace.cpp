#include "Core/Insertion/SeparatingSpace.hpp"

#include "Core/Text/CharacterClass.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace orlune {

namespace {

// The last code point of `s` and the one before it (U_SENTINEL where there is none).
std::pair<UChar32, UChar32> lastTwo(std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    auto at = static_cast<int32_t>(s.size());
    UChar32 last = U_SENTINEL;
    UChar32 previous = U_SENTINEL;
    if (at > 0) {
        U8_PREV(bytes, 0, at, last);
    }
    if (at > 0) {
        U8_PREV(bytes, 0, at, previous);
    }
    return {last, previous};
}

UChar32 first(std::string_view s) {
    if (s.empty()) {
        return U_SENTINEL;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    int32_t at = 0;
    UChar32 c = U_SENTINEL;
    U8_NEXT(bytes, at, static_cast<int32_t>(s.size()), c);
    return c;
}

// The text before already ends where a dictation begins without a blank.
bool endsOpen(UChar32 last, UChar32 previous) {
    if (last < 0 || text::isWhitespaceOrNewline(last)) {
        return true;
    }
    const auto category = static_cast<UCharCategory>(u_charType(last));
    if (category == U_START_PUNCTUATION || category == U_INITIAL_PUNCTUATION) {
        return true;
    }
    // A straight quote opens when it stands at the start or after a blank, and closes after a
    // word.
    if (last == '"' || last == '\'') {
        return previous < 0 || text::isWhitespaceOrNewline(previous) ||
               u_charType(previous) == U_START_PUNCTUATION;
    }
    return false;
}

// The dictation begins with punctuation that belongs to the text before it.
bool beginsClosed(UChar32 c) {
    if (c < 0 || text::isWhitespaceOrNewline(c)) {
        return true;
    }
    const auto category = static_cast<UCharCategory>(u_charType(c));
    if (category == U_END_PUNCTUATION || category == U_FINAL_PUNCTUATION) {
        return true;
    }
    switch (c) {
    case '.':
    case ',':
    case ';':
    case ':':
    case '!':
    case '?':
    case 0x2026: // …
        return true;
    default:
        return false;
    }
}

} // namespace

std::string SeparatingSpace::joined(const std::optional<std::string>& before,
                                    const std::string& text) {
    if (!before || before->empty() || text.empty()) {
        return text;
    }
    const auto [last, previous] = lastTwo(*before);
    if (endsOpen(last, previous) || beginsClosed(first(text))) {
        return text;
    }
    return " " + text;
}

} // namespace orlune
