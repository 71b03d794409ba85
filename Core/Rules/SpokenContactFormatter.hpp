#pragma once

#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace orlune {

// Spoken e-mail addresses and web names in written form ("john at example dot com" ->
// "john@example.com"), only when the result ends in a known top-level domain. Letter case is
// kept. Pure, never fails; may run on any thread.
struct SpokenContactFormatter {
    std::string format(std::string_view text) const;
    icu::UnicodeString format(const icu::UnicodeString& text) const;

    // The same result as format(), found by running both passes over the whole text instead
    // of only over the stretches that hold "dot"; slower, kept to check they agree.
    static icu::UnicodeString formatEveryPosition(const icu::UnicodeString& text);

    // Words split at spaces and tabs, every "dot" (any case) dropped, the rest joined with ".".
    static std::string joinDotted(std::string_view text);
    // Whether the host's last label, or its last two labels ("co.uk"), is a known domain.
    static bool isKnownDomain(std::string_view host);
};

} // namespace orlune
