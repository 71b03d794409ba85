#pragma once

#include <unicode/unistr.h>

#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// Seven or more spoken digits as a phone number: "five five five one two one two" ->
// "555-1212". Pure, never fails; may run on any thread.
struct SpokenPhoneFormatter {
    std::string format(std::string_view text) const;
    icu::UnicodeString format(const icu::UnicodeString& text) const;

    // The same result as format(), found by running the expression over the whole text
    // instead of only over the stretches of digit words; slower, kept to check they agree.
    static icu::UnicodeString formatEveryPosition(const icu::UnicodeString& text);

    // The phone text of digits 0...9: 7 -> "555-1212", 10 -> "(415) 555-1212", 11 starting
    // with 1 -> "1 (415) 555-1212", any other count run together.
    static std::string formatDigits(const std::vector<int>& digits);
};

} // namespace orlune
