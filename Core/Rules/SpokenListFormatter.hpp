#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// Lays out a list dictated as running speech as bullet lines: an enumeration with ordinal
// cues ("First, … Second, …") or an introduced series ("The ingredients are a, b and c").
// Text that does not clearly hold a list comes back unchanged. Pure, never fails; may run on
// any thread.
struct SpokenListFormatter {
    // The bullet every item line begins with: U+2022 and a space.
    static constexpr std::string_view bullet = "\u2022 ";

    std::string format(std::string_view text) const;

    // True when a non-empty line, trimmed of spaces and tabs, begins with "• ", "- " or "* ".
    static bool hasExistingBullets(std::string_view text);
    // The bullet form of an enumeration with ordinal cues, or nothing.
    static std::optional<std::string> enumeratedList(std::string_view text);
    // The bullet form of a series after a colon or an intro phrase, or nothing.
    static std::optional<std::string> colonList(std::string_view text);
    // The items of a comma series, the last part split at its last "and" / "or".
    static std::vector<std::string> splitItems(std::string_view body);
    // Whether the trimmed, lower-cased text ends with a speech verb ("said", "told me", …).
    static bool endsWithSpeechVerb(std::string_view text);
    // The lead (when not empty) and one bullet line per item, joined with line feeds.
    static std::string render(std::string_view lead, const std::vector<std::string>& items);
};

} // namespace orlune
