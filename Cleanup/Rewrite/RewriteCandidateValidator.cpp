#include "Cleanup/Rewrite/RewriteCandidateValidator.hpp"

#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Normalization.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Trimming.hpp"
#include "Core/Text/Utf16.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace orlune {

namespace {

constexpr std::string_view kEmpty = "The rewrite was empty.";
constexpr std::string_view kDroppedToken = "The rewrite dropped an explicit number or identifier.";
constexpr std::string_view kIncompleteEnd = "The rewrite introduced an incomplete final clause.";
constexpr std::string_view kTooShort = "The rewrite removed too much of the speaker's wording.";
constexpr std::string_view kTooReworded =
    "The rewrite changed too many words for a standard polish.";

// A web address keeps its scheme: the colon that splits times ("5:30") must not split
// "https://…", or the scheme test below could never hold.
const text::Regex& tokenPattern() {
    static const text::Regex pattern("https?://[^\\s,;!?()\\[\\]{}]+|[^\\s,;:!?()\\[\\]{}]+");
    return pattern;
}

const text::Regex& wordPattern() {
    static const text::Regex pattern("[\\p{L}\\p{N}']+");
    return pattern;
}

const text::Regex& numberCharacter() {
    static const text::Regex pattern("\\p{N}");
    return pattern;
}

std::vector<std::string> matchedTexts(const text::Regex& pattern, std::string_view utf8) {
    const icu::UnicodeString source = text::toUtf16(utf8);
    std::vector<std::string> found;
    for (const text::RegexMatch& match : pattern.matches(source)) {
        found.push_back(text::toUtf8(source, match.range().start, match.range().length));
    }
    return found;
}

std::string trimmedOfQuotesAndStops(const std::string& token) {
    constexpr std::string_view kStrip = ".\"'";
    const std::size_t first = token.find_first_not_of(kStrip);
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = token.find_last_not_of(kStrip);
    return token.substr(first, last - first + 1);
}

bool endsOpen(const std::vector<std::string>& words) {
    return words.empty() || RewriteCandidateValidator::isDanglingWord(words.back());
}

} // namespace

bool RewriteCandidateValidator::isDanglingWord(std::string_view lowercasedWord) {
    static const std::unordered_set<std::string_view> dangling = {
        "a",   "an",   "and", "are",  "as",   "at",    "be",    "because", "but",
        "for", "from", "if",  "in",   "is",   "not",   "of",    "or",      "that",
        "the", "to",   "was", "were", "when", "which", "while", "with",
    };
    return dangling.contains(lowercasedWord);
}

std::set<std::string> RewriteCandidateValidator::protectedTokens(std::string_view text) {
    std::set<std::string> kept;
    for (const std::string& match : matchedTexts(tokenPattern(), text::lowercased(text))) {
        std::string token = trimmedOfQuotesAndStops(match);
        if (token.empty()) {
            continue;
        }
        const bool isProtected = numberCharacter().matchesAnywhere(token) ||
                                 token.find('@') != std::string::npos ||
                                 token.starts_with("http://") || token.starts_with("https://");
        if (isProtected) {
            kept.insert(std::move(token));
        }
    }
    return kept;
}

bool RewriteCandidateValidator::droppedProtectedToken(std::string_view source,
                                                      std::string_view candidate) {
    const std::string lowered = text::lowercased(candidate);
    for (const std::string& token : protectedTokens(source)) {
        if (lowered.find(token) == std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> RewriteCandidateValidator::words(std::string_view text) {
    return matchedTexts(wordPattern(), text::lowercased(text));
}

std::size_t RewriteCandidateValidator::commonWordCount(const std::vector<std::string>& first,
                                                       const std::vector<std::string>& second) {
    std::vector<std::size_t> previous(second.size() + 1, 0);
    std::vector<std::size_t> row(second.size() + 1, 0);
    for (const std::string& word : first) {
        row[0] = 0;
        for (std::size_t j = 1; j <= second.size(); ++j) {
            row[j] =
                word == second[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], row[j - 1]);
        }
        std::swap(previous, row);
    }
    return previous[second.size()];
}

RewriteCandidateValidator::Decision
RewriteCandidateValidator::validate(std::string_view candidateText, std::string_view sourceText,
                                    const StylePreset& style) {
    const std::string candidate = text::trimmed(candidateText);
    const std::string source = text::trimmed(sourceText);
    if (candidate.empty()) {
        return Decision::reject(std::string(kEmpty));
    }
    if (text::canonicallyEqual(candidate, source)) {
        return Decision::accept();
    }
    if (droppedProtectedToken(source, candidate)) {
        return Decision::reject(std::string(kDroppedToken));
    }
    const std::vector<std::string> sourceWords = words(source);
    const std::vector<std::string> candidateWords = words(candidate);
    const bool sourceEndsOpen = endsOpen(sourceWords);
    if (endsOpen(candidateWords) && !sourceEndsOpen) {
        return Decision::reject(std::string(kIncompleteEnd));
    }
    const std::size_t n = sourceWords.size();
    if (style.id() != StylePreset::crisp().id() && n >= 8) {
        if (candidateWords.size() * 100 < n * 68) {
            return Decision::reject(std::string(kTooShort));
        }
    }
    if (style.id() == StylePreset::standard().id() && !sourceEndsOpen && n >= 12) {
        const auto allowance = std::max<std::size_t>(
            static_cast<std::size_t>(std::ceil(static_cast<double>(n) * 0.06)), 2);
        if (commonWordCount(sourceWords, candidateWords) + allowance < n) {
            return Decision::reject(std::string(kTooReworded));
        }
    }
    return Decision::accept();
}

} // namespace orlune
