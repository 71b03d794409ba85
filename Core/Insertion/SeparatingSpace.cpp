#include "Core/Insertion/SeparatingSpace.hpp"

#include "Core/Text/CharacterClass.hpp"

#include <unicode/uchar.h>

#include <string_view>
#include <utility>

namespace orlune {

namespace {

// The code point whose UTF-8 sequence starts at `at` (U_SENTINEL for a broken one).
UChar32 decodeAt(std::string_view s, std::size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    int length = 1;
    UChar32 c = lead;
    if (lead >= 0xF0) {
        length = 4;
        c = lead & 0x07;
    } else if (lead >= 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0x80) {
        return U_SENTINEL;
    }
    if (at + static_cast<std::size_t>(length) > s.size()) {
        return U_SENTINEL;
    }
    for (int i = 1; i < length; ++i) {
        c = (c << 6) | (static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]) & 0x3F);
    }
    return c;
}

// Where the code point ending just before `end` starts.
std::size_t startBefore(std::string_view s, std::size_t end) {
    std::size_t at = end - 1;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

// The last code point of `s` and the one before it (U_SENTINEL where there is none).
std::pair<UChar32, UChar32> lastTwo(std::string_view s) {
    if (s.empty()) {
        return {U_SENTINEL, U_SENTINEL};
    }
    const std::size_t last = startBefore(s, s.size());
    const UChar32 previous = last == 0 ? U_SENTINEL : decodeAt(s, startBefore(s, last));
    return {decodeAt(s, last), previous};
}

UChar32 first(std::string_view s) {
    return s.empty() ? U_SENTINEL : decodeAt(s, 0);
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
