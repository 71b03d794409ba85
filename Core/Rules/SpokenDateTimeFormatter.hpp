#pragma once

#include <unicode/unistr.h>

#include <optional>
#include <string>
#include <string_view>

namespace orlune::text {
struct RegexMatch;
}

namespace orlune {

// Spoken clock times and month dates as figures: "three thirty pm" -> "3:30 PM", "seven
// o'clock" -> "7 o'clock", "march twenty first" -> "march 21". Pure, never fails; may run on
// any thread.
struct SpokenDateTimeFormatter {
    std::string format(std::string_view text) const;
    icu::UnicodeString format(const icu::UnicodeString& text) const;

    // The same result as format(), found by running each pass over the whole text instead of
    // only over the stretches its expression can match; slower, kept to check that they agree.
    static icu::UnicodeString formatEveryPosition(const icu::UnicodeString& text);

    // The replacement of one match of the time expression over `source`, or nothing when the
    // match is no time and stays as spoken.
    static std::optional<icu::UnicodeString> formatTime(const icu::UnicodeString& source,
                                                        const text::RegexMatch& match);

    // Whether a lower-cased word names a month of the date expression (every month but "may",
    // which is far more often the verb).
    static bool isMonth(std::u16string_view word);
};

} // namespace orlune
