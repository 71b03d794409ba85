#include "Core/Text/Regex.hpp"

#include "Core/Text/Utf16.hpp"

#include <unicode/regex.h>

#include <stdexcept>

namespace orlune::text {

struct Regex::Impl {
    // Compiled once; icu::RegexPattern is safe to share between threads, its matchers are not.
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

uint32_t icuFlags(unsigned options) {
    uint32_t flags = 0;
    if ((options & Regex::caseInsensitive) != 0) {
        flags |= UREGEX_CASE_INSENSITIVE;
    }
    if ((options & Regex::multiline) != 0) {
        flags |= UREGEX_MULTILINE;
    }
    if ((options & Regex::dotMatchesLineSeparators) != 0) {
        flags |= UREGEX_DOTALL;
    }
    if ((options & Regex::unicodeWordBoundaries) != 0) {
        flags |= UREGEX_UWORD;
    }
    return flags;
}

std::unique_ptr<icu::RegexMatcher> matcherFor(const icu::RegexPattern& pattern,
                                              const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
    if (U_FAILURE(status) || !m) {
        throw std::runtime_error(std::string("regex matcher: ") + u_errorName(status));
    }
    return m;
}

RegexMatch currentMatch(const icu::RegexMatcher& m) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t count = m.groupCount();
    RegexMatch match;
    match.groups.resize(static_cast<std::size_t>(count) + 1);
    for (int32_t g = 0; g <= count; ++g) {
        const int32_t start = m.start(g, status);
        const int32_t end = m.end(g, status);
        if (U_SUCCESS(status) && start >= 0) {
            match.groups[static_cast<std::size_t>(g)] = {start, end - start};
        }
    }
    return match;
}

bool findNext(icu::RegexMatcher& m) {
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m.find(status);
    if (U_FAILURE(status)) {
        // The matcher's time or stack limit: a failure, not "no match".
        throw std::runtime_error(std::string("regex search: ") + u_errorName(status));
    }
    return found;
}

} // namespace

Regex::Regex(std::string_view pattern, unsigned options)
    : impl_(std::make_unique<Impl>()) {
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    impl_->pattern.reset(
        icu::RegexPattern::compile(toUtf16(pattern), icuFlags(options), where, status));
    if (U_FAILURE(status) || !impl_->pattern) {
        throw std::invalid_argument(u_errorName(status));
    }
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::vector<RegexMatch> Regex::matches(const icu::UnicodeString& text) const {
    std::vector<RegexMatch> out;
    const auto m = matcherFor(*impl_->pattern, text);
    while (findNext(*m)) {
        out.push_back(currentMatch(*m));
    }
    return out;
}

std::vector<RegexMatch> Regex::matches(std::string_view utf8) const {
    return matches(toUtf16(utf8));
}

std::optional<RegexMatch> Regex::firstMatch(const icu::UnicodeString& text, int32_t from) const {
    if (from < 0 || from > text.length()) {
        return std::nullopt;
    }
    const auto m = matcherFor(*impl_->pattern, text);
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m->find(from, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("regex search: ") + u_errorName(status));
    }
    if (!found) {
        return std::nullopt;
    }
    return currentMatch(*m);
}

bool Regex::matchesAnywhere(const icu::UnicodeString& text) const {
    return findNext(*matcherFor(*impl_->pattern, text));
}

bool Regex::matchesAnywhere(std::string_view utf8) const {
    return matchesAnywhere(toUtf16(utf8));
}

bool Regex::matchesEntirely(const icu::UnicodeString& text) const {
    const auto m = matcherFor(*impl_->pattern, text);
    UErrorCode status = U_ZERO_ERROR;
    const bool whole = m->matches(status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("regex match: ") + u_errorName(status));
    }
    return whole;
}

icu::UnicodeString Regex::replacingAll(const icu::UnicodeString& text,
                                       const icu::UnicodeString& replacementTemplate) const {
    const auto m = matcherFor(*impl_->pattern, text);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = m->replaceAll(replacementTemplate, status);
    if (U_FAILURE(status)) {
        throw std::invalid_argument(u_errorName(status));
    }
    return out;
}

std::string Regex::replacingAll(std::string_view utf8, std::string_view replacementTemplate) const {
    return toUtf8(replacingAll(toUtf16(utf8), toUtf16(replacementTemplate)));
}

icu::UnicodeString Regex::replacingAll(
    const icu::UnicodeString& text,
    const std::function<icu::UnicodeString(const icu::UnicodeString&, const RegexMatch&)>& make)
    const {
    const auto m = matcherFor(*impl_->pattern, text);
    icu::UnicodeString out;
    int32_t copied = 0;
    bool replaced = false;
    while (findNext(*m)) {
        replaced = true;
        const auto match = currentMatch(*m);
        const auto& whole = match.range();
        out.append(text, copied, whole.start - copied);
        out.append(make(text, match));
        copied = whole.end();
    }
    if (!replaced) {
        return text;
    }
    out.append(text, copied, text.length() - copied);
    return out;
}

std::string Regex::escapedPattern(std::string_view literal) {
    std::string out;
    out.reserve(literal.size() * 2);
    for (const char c : literal) {
        const auto byte = static_cast<unsigned char>(c);
        // Every ASCII punctuation or symbol may be quoted with a backslash in ICU syntax, and
        // quoting all of them keeps the literal safe whatever flags the pattern is compiled
        // with. Letters and digits must stay bare: a backslash would make them escapes.
        const bool quote =
            byte < 0x80 && byte > 0x20 && byte != 0x7F &&
            !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        if (quote) {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

} // namespace orlune::text
