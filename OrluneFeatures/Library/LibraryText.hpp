#pragma once

#include <string>
#include <string_view>

namespace orlune {

// The text rules the library models share: names and terms are compared by a key (trimmed,
// lower-cased by the locale-independent Unicode mapping, in NFC, so canonically equivalent
// spellings are one name), and searches match lower-cased texts by plain substring. Pure.
struct LibraryText {
    LibraryText() = delete;

    // Trimmed of white space and line breaks, lower-cased, NFC.
    static std::string key(std::string_view text);
    // Lower-cased and NFC, not trimmed: the form stored names and terms are compared in.
    static std::string folded(std::string_view text);
    // The prepared form of a search text: key(query); empty means "no filter".
    static std::string query(std::string_view text) { return key(text); }
    // Whether folded(text) contains the prepared query.
    static bool matches(std::string_view text, std::string_view preparedQuery);
};

} // namespace orlune
