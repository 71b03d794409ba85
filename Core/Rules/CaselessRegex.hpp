#pragma once

#include "Core/Text/Regex.hpp"

#include <unicode/unistr.h>

#include <functional>
#include <string_view>
#include <vector>

namespace orlune {

// A case-insensitive expression whose literals are lower-case ASCII, matched fast: on a text
// in which case folding can only change ASCII letters (nearly every dictation), the matcher
// runs case-sensitively over a lower-cased copy of the same length; any other text goes
// through the ICU case-insensitive expression. Both give the same matches at the same UTF-16
// ranges. Thread-safe; compiled once by its owner.
class CaselessRegex {
public:
    using Replacer =
        std::function<icu::UnicodeString(const icu::UnicodeString&, const text::RegexMatch&)>;

    // Throws std::invalid_argument for a pattern that does not compile.
    // `options` are further text::Regex options (not caseInsensitive, which is implied).
    explicit CaselessRegex(std::string_view lowerCasePattern, unsigned options = text::Regex::none);

    // Every non-overlapping match over `text`, left to right.
    std::vector<text::RegexMatch> matches(const icu::UnicodeString& text) const;
    // Each match replaced by what `make` returns for it; `make` sees the original text.
    icu::UnicodeString replacingAll(const icu::UnicodeString& text, const Replacer& make) const;

private:
    text::Regex sensitive_;
    text::Regex insensitive_;
};

} // namespace orlune
