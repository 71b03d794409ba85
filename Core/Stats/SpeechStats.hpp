#pragma once

#include "Core/Base/Duration.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// Word counts, speaking rate and the statistics line under a dictation. Pure, thread-safe,
// never failing.
struct SpeechStats {
    SpeechStats() = delete;

    // Maximal runs of characters that are not white space (line breaks are white space).
    static std::int64_t wordCount(std::string_view text);

    // words ÷ seconds × 60, rounded half away from zero; 0 when the duration is not positive or
    // there are no words. A rate beyond the 64-bit range saturates.
    static std::int64_t wordsPerMinute(std::int64_t words, Duration duration);

    // "1 word", "0 words", "42 words · 120 wpm": the rate is shown only when present and at
    // least 1, so an absent rate is how a caller hides it.
    static std::string summary(std::int64_t words, std::optional<std::int64_t> wpm);
};

} // namespace orlune
