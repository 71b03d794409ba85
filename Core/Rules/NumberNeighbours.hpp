#pragma once

#include <unicode/unistr.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// What the words right around a stretch of number words say about it. A formatter that writes
// the stretch as figures while the spoken number goes on beyond it would show the reader a
// different number ("twenty first" -> "20 first"), so it leaves such a stretch as spoken.
//
// A neighbour is the word directly before or after the stretch with only white space or
// hyphens between; its letter case does not matter. Pure; may run on any thread.
struct NumberNeighbours {
    struct Word {
        int32_t start = 0;
        int32_t end = 0;
        // Case-folded.
        std::u16string key;
    };

    // The word that ends right before `position` / starts right after it, past white space and
    // hyphens only (at least one of them), or nothing.
    static std::optional<Word> before(const icu::UnicodeString& text, int32_t position);
    static std::optional<Word> after(const icu::UnicodeString& text, int32_t position);

    // The number whose first word starts at `start` goes on to the left: the word before is
    // "point" (a decimal), or a number word that the first word continues ("twenty" before
    // "five", "trillion" before "seven", "hundred and" before "five").
    static bool goesOnBefore(const icu::UnicodeString& text, int32_t start);
    // The number whose last word ends at `end` goes on to the right: "point" and a number word
    // follow (a decimal), a decade word follows ("nineteen eighties"), or a word that continues
    // it, an ordinal among them, directly or after "and" ("twenty first", "one hundred and
    // first", "twenty trillion").
    static bool goesOnAfter(const icu::UnicodeString& text, int32_t end);

    // "point" stands right before the stretch [start, end), or right after it with a number
    // word after that: the stretch is part of a spoken decimal.
    static bool touchesDecimalPoint(const icu::UnicodeString& text, int32_t start, int32_t end);

    // Whether the checks above may read `word` (lower-case ASCII): the words a formatter must
    // keep in its searched stretches so that both searches see the same neighbours.
    static bool isContextWord(std::u16string_view word);
};

} // namespace orlune
