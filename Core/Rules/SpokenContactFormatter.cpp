#include "Core/Rules/SpokenContactFormatter.hpp"

#include "Core/Rules/CaselessRegex.hpp"
#include "Core/Rules/RuleText.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Utf16.hpp"

#include <set>
#include <vector>

namespace orlune {

namespace {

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

} // namespace

std::string SpokenContactFormatter::format(std::string_view text) const {
    return text::toUtf8(format(text::toUtf16(text)));
}

icu::UnicodeString SpokenContactFormatter::format(const icu::UnicodeString& text) const {
    const icu::UnicodeString mailed = emailExpression().replacingAll(
        text, [](const icu::UnicodeString& source, const text::RegexMatch& match) {
            const icu::UnicodeString whole(source, match.range().start, match.range().length);
            if (match.groups.size() < 3 || !match.range(1).found() || !match.range(2).found()) {
                return whole;
            }
            const std::string domain = joinDotted(groupText(source, match.range(2)));
            if (!isKnownDomain(domain)) {
                return whole;
            }
            return text::toUtf16(joinDotted(groupText(source, match.range(1))) + "@" + domain);
        });
    return webExpression().replacingAll(
        mailed, [](const icu::UnicodeString& source, const text::RegexMatch& match) {
            const std::string joined = joinDotted(groupText(source, match.range()));
            if (!isKnownDomain(joined)) {
                return icu::UnicodeString(source, match.range().start, match.range().length);
            }
            return text::toUtf16(joined);
        });
}

std::string SpokenContactFormatter::joinDotted(std::string_view text) {
    std::vector<std::string_view> kept;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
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

bool SpokenContactFormatter::isKnownDomain(std::string_view host) {
    std::vector<std::string> labels;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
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
