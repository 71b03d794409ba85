#pragma once

#include "Core/Text/Regex.hpp"

#include <unicode/unistr.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// English number vocabulary and parsers shared by the spoken-entity formatters. The tables
// are constants built once per process on first use and shared read-only; every operation is
// pure and may run on any thread.
struct SpokenNumbers {
    using Table = std::map<std::string, std::int64_t, std::less<>>;

    // "zero"/"oh" … "nine"; also the phone formatter's digit table.
    static const Table& units();
    // "ten" … "nineteen".
    static const Table& teens();
    // "twenty" … "ninety".
    static const Table& tens();
    // "thousand", "million", "billion".
    static const Table& magnitudes();
    // "first" … "twentieth", "thirtieth".
    static const Table& ordinalUnits();
    // Every key of the four cardinal tables plus "hundred" (33 words).
    static const std::set<std::string, std::less<>>& numberWords();

    // A pattern fragment (no anchors, no capturing group) matching one run of number words
    // joined by white space, an optional "and", or a hyphen ("twenty-five").
    static const std::string& runPattern();

    // Lower-cased words split at space, tab, hyphen and line feed; empty pieces dropped.
    static std::vector<std::string> tokens(std::string_view text);
    // Where the words that tokens() would give for `range` of `text` stand in it.
    static std::vector<text::RegexMatch::Range> tokenRanges(const icu::UnicodeString& text,
                                                            const text::RegexMatch::Range& range);
    // The cardinal value of all the words, or nothing when any word does not fit or the value
    // would leave the signed 64-bit range.
    static std::optional<std::int64_t> parseCardinal(const std::vector<std::string>& words);
    // The value of an ordinal such as "fifth" or "twenty first", or nothing.
    static std::optional<std::int64_t> parseOrdinal(const std::vector<std::string>& words);

    // Every English ordinal word that can end a spoken number: the keys of ordinalUnits and
    // "fortieth" ... "ninetieth", "hundredth", "thousandth", "millionth", "billionth",
    // "trillionth".
    static const std::set<std::string, std::less<>>& ordinalWords();
    // "twenties" ... "nineties", the decade after a century ("nineteen eighties").
    static const std::set<std::string, std::less<>>& decadeWords();
    // Magnitudes above the table ("trillion", "quadrillion", "quintillion"): never converted,
    // but a number next to one is only part of a bigger number.
    static const std::set<std::string, std::less<>>& largerMagnitudes();
    // Whether `next` may directly follow `prev` inside one spoken number by the grammar of
    // parseCardinal ("twenty" "five", "hundred" "ten", "five" "thousand"), with an ordinal word
    // as `next` taking the place of its cardinal ("twenty" "first") and the larger magnitudes
    // counting as magnitudes. Nothing follows an ordinal. Expects lower-cased words.
    static bool canFollow(std::string_view prev, std::string_view next);
};

} // namespace orlune
