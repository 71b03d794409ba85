#pragma once

#include "Core/Text/Lines.hpp"

#include <unicode/unistr.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// Word-level helpers shared by the rule engines. All texts are UTF-8 unless a signature says
// otherwise; nothing here allocates shared state.
struct RuleText {
    // Applies `each` to every part between line feeds and joins the results with line feeds, so
    // a rule never works across lines (a CR LF pair stays inside its part).
    template <class Fn>
    static std::string mapLines(std::string_view text, Fn&& each) {
        std::string out;
        out.reserve(text.size());
        bool first = true;
        for (const auto line : text::splitAtLineFeeds(text)) {
            if (!first) {
                out.push_back('\n');
            }
            first = false;
            out += each(line);
        }
        return out;
    }
    // Pieces between U+0020 spaces; runs of spaces give no empty pieces.
    static std::vector<std::string_view> splitAtSpaces(std::string_view s);
    // Pieces between white space or line breaks (isWhitespaceOrNewline); no empty pieces.
    static std::vector<std::string_view> splitAtWhitespace(std::string_view s);
    // Trims white space without line breaks (Zs and tab) from both ends.
    static std::string_view trimSpacesAndTabs(std::string_view s);
    // The word's comparison key: punctuation and white space (not line breaks) stripped from
    // both ends, lower-cased.
    static std::string wordKey(std::string_view word);
    // Root-locale lower case, with a fast path for ASCII.
    static std::string lowered(std::string_view s);
    // True when every code point is a number (decimal digit or other Unicode number); false
    // for the empty text.
    static bool isAllNumeric(std::string_view s);
    // Pieces joined with `separator`.
    static std::string joined(const std::vector<std::string_view>& pieces,
                              std::string_view separator);
    static std::string joined(const std::vector<std::string>& pieces, std::string_view separator);
    // Code point at a byte offset (U+FFFD-like negative value for malformed input).
    static int32_t codePointAt(std::string_view s, std::size_t offset);
    // Code point that ends right before `offset`, or -1 at the start.
    static int32_t codePointBefore(std::string_view s, std::size_t offset);
    // ASCII-case-insensitive equality (the engines' keywords are ASCII).
    static bool asciiEqualsIgnoringCase(std::string_view a, std::string_view b);
    // The cardinal words ("zero" … "ninety", "hundred", "thousand", "million", "billion",
    // "trillion"; 33 in all) that the disfluency filter and the repeat collapser never drop:
    // "five five" is a number, not a stutter.
    static const std::set<std::string, std::less<>>& protectedNumberWords();
    // UTF-16 helpers for match-driven engines.
    static bool isWhitespaceOrNewlineAt(const icu::UnicodeString& s, int32_t index);
};

} // namespace orlune
