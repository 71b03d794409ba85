#include "Cleanup/Rewrite/RewriteOutputSanitizer.hpp"

#include "Core/Text/Graphemes.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Trimming.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace orlune {

namespace {

// Compiled once per process and shared read-only.
struct Patterns {
    text::Regex thinkBlock{"(?is)<think>.*?</think>"};
    text::Regex thinkTag{"(?i)</?\\s*(think|no_think)\\s*>"};
    text::Regex noThink{"(?i)/no_think"};
    text::Regex openingFence{"(?s)^\\s*`{3,}[a-zA-Z0-9]*[ \\t]*\\r?\\n?"};
    text::Regex closingFence{"(?s)\\r?\\n?[ \\t]*`{3,}\\s*$"};
    std::array<text::Regex, 4> noChange{
        text::Regex{"(?is)^\\s*(the\\s+(input|text|sentence|provided(\\s+text)?)|your\\s+text|"
                    "this(\\s+text)?|it)\\b\\s+(is|was|looks|seems|appears)\\b.{0,25}?\\b(already"
                    "\\s+)?(correct|fine|good|okay|ok|grammatical(ly\\s+correct)?|free\\s+of\\s+"
                    "errors|error[-\\s]free)\\b"},
        text::Regex{"(?is)^\\s*(it|that)('s|\\s+is)\\s+already\\s+(correct|fine|good|okay)\\b"},
        text::Regex{"(?is)^\\s*(there\\s+(are|is)\\s+)?no\\s+(changes?|corrections?|errors?|"
                    "edits?|mistakes?|issues?)\\b"},
        text::Regex{"(?is)^\\s*(no\\s+)?(changes?|corrections?|edits?)\\s+(are\\s+)?(needed|"
                    "required|necessary)\\b"},
    };
    std::array<text::Regex, 2> preamble{
        text::Regex{"(?is)^\\s*(sure|certainly|of course|okay|ok|got it)?[,!.:]*\\s*(here(?:'s| "
                    "is)|the|this is|below is)\\b[^\\n:]{0,80}?\\b(corrected|cleaned|revised|"
                    "polished|fixed|edited|updated|improved|rewritten)\\b[^\\n:]{0,30}?:\\s*"},
        text::Regex{"(?is)^\\s*(sure|certainly|of course|okay|ok|got it)?[,!.:]*\\s*(corrected|"
                    "cleaned|revised|polished|fixed|edited|updated|improved|rewritten)( (up|text|"
                    "version|sentence|note))?:\\s*"},
    };
    std::array<text::Regex, 2> trailingNotes{
        text::Regex{"(?is)\\r?\\n\\s*(changes?(\\s+made)?|notes?|explanation|summary|"
                    "corrections?)\\s*:.*$"},
        text::Regex{"(?is)\\r?\\n\\s*(i\\s+(have\\s+)?(corrected|fixed|changed|cleaned(\\s+up)?|"
                    "revised|edited|updated|made)\\b|note\\s+that\\b|let\\s+me\\s+know\\b).*$"},
    };
};

const Patterns& patterns() {
    static const Patterns compiled;
    return compiled;
}

std::string removingAll(const text::Regex& pattern, std::string_view text) {
    return pattern.replacingAll(text, "");
}

struct QuotePair {
    std::string_view opening;
    std::string_view closing;
};

constexpr std::array<QuotePair, 4> kQuotePairs = {{
    {"\"", "\""},
    {"'", "'"},
    {"\u201C", "\u201D"},
    {"\u2018", "\u2019"},
}};

} // namespace

std::string RewriteOutputSanitizer::stripCodeFences(std::string_view text) {
    const Patterns& p = patterns();
    return removingAll(p.closingFence, removingAll(p.openingFence, text));
}

std::string RewriteOutputSanitizer::stripWrappingQuotes(std::string_view input) {
    const std::string trimmedText = text::trimmed(input);
    const std::vector<std::string_view> characters = text::graphemes(trimmedText);
    if (characters.size() >= 2) {
        for (const QuotePair& pair : kQuotePairs) {
            if (characters.front() != pair.opening || characters.back() != pair.closing) {
                continue;
            }
            const std::size_t start = characters.front().size();
            const std::size_t length = trimmedText.size() - start - characters.back().size();
            std::string inner = trimmedText.substr(start, length);
            if (inner.find(pair.opening) == std::string::npos) {
                return inner;
            }
        }
    }
    return trimmedText;
}

bool RewriteOutputSanitizer::isNoChangeAcknowledgement(std::string_view text) {
    if (text::graphemeCount(text) > 160) {
        return false;
    }
    const auto& noChange = patterns().noChange;
    return std::any_of(noChange.begin(), noChange.end(), [text](const text::Regex& pattern) {
        return pattern.matchesAnywhere(text);
    });
}

std::string RewriteOutputSanitizer::stripChattyPreamble(std::string_view input) {
    for (const text::Regex& pattern : patterns().preamble) {
        std::string result = removingAll(pattern, input);
        if (result != input && !text::isBlank(result)) {
            return result;
        }
    }
    return std::string(input);
}

std::string RewriteOutputSanitizer::stripTrailingNotes(std::string_view input) {
    std::string current(input);
    for (const text::Regex& pattern : patterns().trailingNotes) {
        std::string result = removingAll(pattern, current);
        if (result != current && !text::isBlank(result)) {
            current = std::move(result);
        }
    }
    return current;
}

std::string RewriteOutputSanitizer::sanitize(std::string_view output, std::string_view fallback) {
    const Patterns& p = patterns();
    std::string text = removingAll(p.thinkBlock, output);
    text = removingAll(p.thinkTag, text);
    text = removingAll(p.noThink, text);
    text = stripCodeFences(text);
    text = text::trimmed(text);
    text = stripWrappingQuotes(text);
    if (isNoChangeAcknowledgement(text)) {
        return std::string(fallback);
    }
    text = stripChattyPreamble(text);
    text = stripTrailingNotes(text);
    text = stripWrappingQuotes(text);
    text = text::trimmed(text);
    return text.empty() ? std::string(fallback) : text;
}

} // namespace orlune
