#pragma once

#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace orlune {

// Spoken dollar and cent amounts as figures: "twelve dollars and fifty cents" -> "$12.50",
// "fifty cents" -> "$0.50". Anything that does not parse stays as spoken. Pure, never fails;
// may run on any thread.
struct SpokenCurrencyFormatter {
    std::string format(std::string_view text) const;
    icu::UnicodeString format(const icu::UnicodeString& text) const;

    // The same result as format(), found by running both passes over the whole text instead
    // of only over the stretches of amount words; slower, kept to check they agree.
    static icu::UnicodeString formatEveryPosition(const icu::UnicodeString& text);

    // Two-digit form of 0...9 ("05"); larger values as they are.
    static std::string twoDigits(std::int64_t value);
};

} // namespace orlune
