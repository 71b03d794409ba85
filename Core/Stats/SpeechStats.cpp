#include "Core/Stats/SpeechStats.hpp"

#include "Core/Text/CharacterClass.hpp"
#include "Core/Text/Graphemes.hpp"
#include "Core/Text/NumberFormat.hpp"

#include <unicode/utf8.h>

#include <cmath>
#include <limits>

namespace orlune {

namespace {

// A character is white space when its first scalar is (so CR LF counts as one break).
bool isWhitespaceCharacter(std::string_view character) {
    if (character.empty()) {
        return false;
    }
    UChar32 c = 0;
    int32_t i = 0;
    U8_NEXT(character.data(), i, static_cast<int32_t>(character.size()), c);
    return c >= 0 && text::isWhitespaceOrNewline(c);
}

} // namespace

std::int64_t SpeechStats::wordCount(std::string_view text) {
    std::int64_t count = 0;
    bool inWord = false;
    for (const auto character : text::graphemes(text)) {
        if (isWhitespaceCharacter(character)) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

std::int64_t SpeechStats::wordsPerMinute(std::int64_t words, Duration duration) {
    const double seconds = duration.toSeconds();
    if (!(seconds > 0) || words < 1) {
        return 0;
    }
    const double rate = std::round(static_cast<double>(words) / seconds * 60.0);
    // 2^63 is exactly representable; anything at or above it cannot convert.
    constexpr double kLimit = 9223372036854775808.0;
    if (rate >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(rate);
}

std::string SpeechStats::summary(std::int64_t words, std::optional<std::int64_t> wpm) {
    std::string out = text::formatInteger(words);
    out += words == 1 ? " word" : " words";
    if (wpm && *wpm >= 1) {
        out += " \u00B7 ";
        out += text::formatInteger(*wpm);
        out += " wpm";
    }
    return out;
}

} // namespace orlune
