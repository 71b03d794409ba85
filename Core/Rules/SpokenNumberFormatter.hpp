#pragma once

#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace orlune {

// Rewrites every run of English number words worth 10 or more as digits with thousands
// separators ("twenty five" -> "25"); smaller values and runs that do not parse stay as
// spoken. A run is written whole or not at all: one that the words around it continue (a
// decimal, an ordinal, a decade, a larger magnitude) or that follows an amount in figures
// stays as spoken, and a four-digit year after a month and day has no separator. Pure, never
// fails; may run on any thread.
struct SpokenNumberFormatter {
    // The smallest value written as digits.
    static constexpr std::int64_t minimumValue = 10;

    std::string format(std::string_view text) const;
    icu::UnicodeString format(const icu::UnicodeString& text) const;

    // The same result as format(), found by running the expression over the whole text
    // instead of only over the stretches of number words; slower, kept to check they agree.
    static icu::UnicodeString formatEveryPosition(const icu::UnicodeString& text);

    // Decimal text of a non-negative value with "," before every group of three digits.
    static std::string grouped(std::int64_t value);
};

} // namespace orlune
