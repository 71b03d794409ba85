/*
 * Joins spoken "dot" and "at" sequences into addresses with two regular expression passes, e-mail
 * first and web names second. Each pass lets joinDotted() build the written form and
 * isKnownDomain() decide whether to use it; a rejected match goes back unchanged. The order
 * matters: the web pass would turn "example dot com" into "example.com", and the e-mail
 * expression, which needs a spoken "dot" in the domain, could no longer match.
 */
#include "Core/Rules/SpokenContactFormatter.hpp"

#include "Core/Rules/CaselessRegex.hpp"
#include "Core/Rules/RuleText.hpp"
#include "Core/Rules/WordStretches.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Utf16.hpp"

#include <set>
#include <vector>

namespace orlune {

namespace {

// Group 1 is the name, where "dot" is optional; group 2 is the domain, which needs at least one.
// "john dot smith at example dot com" gives "john dot smith" and "example dot com".
const CaselessRegex& emailExpression() {
    static const CaselessRegex expression(
        "\\b([A-Za-z0-9]+(?:\\s+dot\\s+[A-Za-z0-9]+)*)\\s+at\\s+([A-Za-z0-9]+(?:\\s+dot\\s+[A-Za-"
        "z0-9]+)+)\\b");
    return expression;
}

const CaselessRegex& webExpression() {
    static const CaselessRegex expression("\\b([A-Za-z0-9]+(?:\\s+dot\\s+[A-Za-z0-9]+)+)\\b");
    return expression;
}

const std::set<std::string, std::less<>>& knownDomains() {
    static const std::set<std::string, std::less<>> domains{
        "com", "org", "net",  "edu", "gov", "io", "co", "ai",   "app",
        "dev", "me",  "info", "biz", "us",  "uk", "ca", "co.uk"};
    return domains;
}

std::string groupText(const icu::UnicodeString& source, const text::RegexMatch::Range& range) {
    return text::toUtf8(source, range.start, range.length);
}

// Declared here because format() passes them on before their definitions, which in turn call the
// static helpers.
icu::UnicodeString emailPass(const icu::UnicodeString& text);
icu::UnicodeString webPass(const icu::UnicodeString& text);

} // namespace

std::string SpokenContactFormatter::format(std::string_view text) const {
    return text::toUtf8(format(text::toUtf16(text)));
}

icu::UnicodeString SpokenContactFormatter::format(const icu::UnicodeString& text) const {
    // Both passes need a spoken "dot" between words; only such stretches are searched.
    const auto anyWord = [](std::u16string_view) { return true; };
    const auto dot = [](std::u16string_view word) { return word == u"dot"; };
    const icu::UnicodeString mailed =
        WordStretches::format(text, anyWord, WordStretches::isAsciiSpace, dot, emailPass);
    return WordStretches::format(mailed, anyWord, WordStretches::isAsciiSpace, dot, webPass);
}

icu::UnicodeString SpokenContactFormatter::formatEveryPosition(const icu::UnicodeString& text) {
    return webPass(emailPass(text));
}

namespace {

icu::UnicodeString emailPass(const icu::UnicodeString& text) {
    return emailExpression().replacingAll(text, [](const icu::UnicodeString& source,
                                                   const text::RegexMatch& match) {
        const icu::UnicodeString whole(source, match.range().start, match.range().length);
        // Three groups are the whole match and the two captures; both are needed to build an
        // address.
        if (match.groups.size() < 3 || !match.range(1).found() || !match.range(2).found()) {
            return whole;
        }
        const std::string domain =
            SpokenContactFormatter::joinDotted(groupText(source, match.range(2)));
        // Keeps ordinary speech intact: "look at figure dot three" gives "figure.three", and
        // "three" is no known domain.
        if (!SpokenContactFormatter::isKnownDomain(domain)) {
            return whole;
        }
        return text::toUtf16(SpokenContactFormatter::joinDotted(groupText(source, match.range(1))) +
                             "@" + domain);
    });
}

icu::UnicodeString webPass(const icu::UnicodeString& text) {
    return webExpression().replacingAll(
        text, [](const icu::UnicodeString& source, const text::RegexMatch& match) {
            const std::string joined =
                SpokenContactFormatter::joinDotted(groupText(source, match.range()));
            if (!SpokenContactFormatter::isKnownDomain(joined)) {
                return icu::UnicodeString(source, match.range().start, match.range().length);
            }
            return text::toUtf16(joined);
        });
}

} // namespace

std::string SpokenContactFormatter::joinDotted(std::string_view text) {
    std::vector<std::string_view> kept;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // The extra step at the end of the text closes the last word. Repeated blanks give no
        // empty words, so "example  dot com" still becomes "example.com".
        if (i == text.size() || text[i] == ' ' || text[i] == '\t') {
            if (i > start) {
                const auto word = text.substr(start, i - start);
                if (!RuleText::asciiEqualsIgnoringCase(word, "dot")) {
                    kept.push_back(word);
                }
            }
            start = i + 1;
        }
    }
    return RuleText::joined(kept, ".");
}

// A bare domain without a host counts too: "com" alone is accepted, which the snippet expander
// relies on when it checks the word after "dot".
bool SpokenContactFormatter::isKnownDomain(std::string_view host) {
    std::vector<std::string> labels;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            // Empty labels are skipped, so a closing period as in "example.com." does not hide
            // "com". A host without labels is refused below, before back() is used.
            if (i > start) {
                labels.push_back(RuleText::lowered(host.substr(start, i - start)));
            }
            start = i + 1;
        }
    }
    if (labels.empty()) {
        return false;
    }
    if (labels.size() >= 2 &&
        knownDomains().count(labels[labels.size() - 2] + "." + labels.back()) > 0) {
        return true;
    }
    return knownDomains().count(labels.back()) > 0;
}

} // namespace orlune
