#pragma once

#include <unicode/unistr.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune::text {

// One match: UTF-16 ranges into the searched text, group 0 first. A group that did not take
// part has start == -1.
struct RegexMatch {
    struct Range {
        int32_t start = -1;
        int32_t length = 0;
        bool found() const { return start >= 0; }
        int32_t end() const { return start + length; }
        bool operator==(const Range&) const = default;
    };
    std::vector<Range> groups;

    const Range& range(std::size_t group = 0) const { return groups.at(group); }
};

// An ICU regular expression, compiled once and shared. Matching is thread-safe: each call
// makes its own matcher. Patterns are ICU syntax. The UnicodeString overloads search the text in
// place (no copy); the UTF-8 ones convert once each way. A search that hits ICU's own stack or
// time limit throws std::runtime_error rather than reporting "no match".
class Regex {
public:
    enum Option : unsigned {
        none = 0,
        caseInsensitive = 1u << 0,
        multiline = 1u << 1, // ^ and $ at line ends
        dotMatchesLineSeparators = 1u << 2,
        unicodeWordBoundaries = 1u << 3,
    };

    // Throws std::invalid_argument with ICU's error name for a pattern that does not compile.
    explicit Regex(std::string_view pattern, unsigned options = none);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    // Every non-overlapping match, left to right.
    std::vector<RegexMatch> matches(const icu::UnicodeString& text) const;
    std::vector<RegexMatch> matches(std::string_view utf8) const;
    std::optional<RegexMatch> firstMatch(const icu::UnicodeString& text, int32_t from = 0) const;
    bool matchesAnywhere(const icu::UnicodeString& text) const;
    bool matchesAnywhere(std::string_view utf8) const;
    // The whole text matches.
    bool matchesEntirely(const icu::UnicodeString& text) const;

    // Replaces every match with a template ($1, ${name}, \$ as in ICU). Throws
    // std::invalid_argument for a template that names a group the pattern lacks.
    icu::UnicodeString replacingAll(const icu::UnicodeString& text,
                                    const icu::UnicodeString& replacementTemplate) const;
    std::string replacingAll(std::string_view utf8, std::string_view replacementTemplate) const;

    // Replaces every match with what `make` returns for it (no template expansion).
    icu::UnicodeString replacingAll(
        const icu::UnicodeString& text,
        const std::function<icu::UnicodeString(const icu::UnicodeString&, const RegexMatch&)>& make)
        const;

    // Escapes a literal text for use inside a pattern.
    static std::string escapedPattern(std::string_view literal);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace orlune::text
