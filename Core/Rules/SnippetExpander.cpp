/*
 * Replaces shortcuts in a text in two passes that share two lookup tables. The constructor fills
 * the tables, and the other methods only read them. spokenPass() finds spoken forms with a regular
 * expression on UTF-16 text and writes them as typed shortcuts; typedPass() then scans the UTF-8
 * bytes and inserts the expansions. Both try the longest candidate first and keep the words or
 * parts left over behind the replacement.
 */
#include "Core/Rules/SnippetExpander.hpp"

#include "Core/Rules/CaselessRegex.hpp"
#include "Core/Rules/RuleText.hpp"
#include "Core/Rules/SpokenContactFormatter.hpp"
#include "Core/Text/CharacterClass.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Utf16.hpp"

#include <algorithm>

namespace orlune {

namespace {

// The group takes one to eight words, and none may begin with "slash" or "forward". In "slash sig
// slash addr" the first match therefore ends after "sig", and the second shortcut gets its own
// match.
const CaselessRegex& spokenExpression() {
    static const CaselessRegex expression(
        "\\b(?:forward\\s+)?slash\\s+(?<rest>(?!slash|forward)\\w+(?:[ \\t]+(?!slash|forward)"
        "\\w+){0,7})");
    return expression;
}

bool isWordRunCharacter(int32_t c) {
    return c >= 0 && text::isAlphanumeric(c);
}

// The spoken words of a shortcut: runs of letters and numbers after its leading "/".
std::vector<std::string> spokenWords(std::string_view key) {
    std::size_t i = 0;
    while (i < key.size() && key[i] == '/') {
        ++i;
    }
    std::vector<std::string> words;
    std::string current;
    while (i < key.size()) {
        // Steps over UTF-8 continuation bytes, so a letter of several bytes is classified and
        // copied as one. "/my-addr2" gives "my" and "addr2".
        const int32_t c = RuleText::codePointAt(key, i);
        std::size_t next = i + 1;
        while (next < key.size() && (static_cast<unsigned char>(key[next]) & 0xC0) == 0x80) {
            ++next;
        }
        if (isWordRunCharacter(c)) {
            current.append(key.substr(i, next - i));
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            // A moved-from string has no promised content, so it is emptied before the next word.
            current.clear();
        }
        i = next;
    }
    if (!current.empty()) {
        words.push_back(std::move(current));
    }
    return words;
}

bool isShortcutCharacter(int32_t c) {
    return c >= 0 && (text::isAlphanumeric(c) || c == '_' || c == '-');
}

// The piece of text that ends right before `end` and the one before it, split at white space
// and line breaks, as the guard against web addresses needs them.
std::vector<std::string> lastTwoPieces(const icu::UnicodeString& source, int32_t end) {
    std::vector<std::string> pieces;
    int32_t i = end;
    while (pieces.size() < 2) {
        while (i > 0 && text::isWhitespaceOrNewline(source.char32At(i - 1))) {
            // moveIndex32() steps over both halves of a surrogate pair, so a piece never begins or
            // ends inside a character.
            i = source.moveIndex32(i, -1);
        }
        if (i == 0) {
            break;
        }
        const int32_t pieceEnd = i;
        while (i > 0 && !text::isWhitespaceOrNewline(source.char32At(i - 1))) {
            i = source.moveIndex32(i, -1);
        }
        pieces.insert(pieces.begin(), text::toUtf8(source, i, pieceEnd - i));
    }
    return pieces;
}

bool followsWebAddress(const icu::UnicodeString& source, int32_t matchStart) {
    const auto pieces = lastTwoPieces(source, matchStart);
    if (pieces.empty()) {
        return false;
    }
    if (pieces.back().find('.') != std::string::npos) {
        return true;
    }
    return pieces.size() == 2 && RuleText::lowered(pieces.front()) == "dot" &&
           SpokenContactFormatter::isKnownDomain(pieces.back());
}

} // namespace

SnippetExpander::SnippetExpander(const std::vector<Snippet>& snippets) {
    for (const auto& snippet : snippets) {
        const std::string key = RuleText::lowered(snippet.shortcut());
        table_[key] = snippet.expansion;
        const auto words = spokenWords(key);
        std::string spokenKey;
        for (const auto& word : words) {
            spokenKey += word;
        }
        // Shortcuts that differ only in separators share a spoken key: "/my-addr" and "/my_addr"
        // both give "myaddr". The later one gets the spoken form, while both keep their typed
        // entries.
        spokenTable_[spokenKey] = key;
        const int n = static_cast<int>(words.size());
        // Held at eight, the most words the spoken expression takes.
        maxSpokenWords_ = n > 8 ? 8 : std::max(maxSpokenWords_, n);
    }
}

std::string SnippetExpander::expand(std::string_view text) const {
    if (table_.empty()) {
        return std::string(text);
    }
    // The spoken pass must run first, because its result is a typed shortcut that still needs its
    // expansion.
    return typedPass(spokenPass(text));
}

std::string SnippetExpander::spokenPass(std::string_view text) const {
    const icu::UnicodeString source = text::toUtf16(text);
    const icu::UnicodeString out = spokenExpression().replacingAll(
        source, [this](const icu::UnicodeString& input, const text::RegexMatch& match) {
            const icu::UnicodeString whole(input, match.range().start, match.range().length);
            if (followsWebAddress(input, match.range().start)) {
                return whole;
            }
            const auto& restRange = match.range(1);
            const std::string rest = text::toUtf8(input, restRange.start, restRange.length);
            const auto words = RuleText::splitAtWhitespace(rest);
            // Separators may be spoken between the words, so a shortcut of n words can take 2n - 1
            // of them: "my dash addr" needs three for two.
            const std::size_t limit = std::min(
                words.size(), static_cast<std::size_t>(std::max(1, 2 * maxSpokenWords_ - 1)));
            // Separator words add nothing to the key, so "my dash addr" and "my addr" both look up
            // "myaddr".
            for (std::size_t n = limit; n >= 1; --n) {
                std::string key;
                for (std::size_t k = 0; k < n; ++k) {
                    const std::string lowered = RuleText::lowered(words[k]);
                    if (lowered != "dash" && lowered != "hyphen" && lowered != "underscore") {
                        key += lowered;
                    }
                }
                const auto found = spokenTable_.find(key);
                if (found == spokenTable_.end()) {
                    continue;
                }
                std::string replacement = found->second;
                // With only "/sig" known, "slash sig thanks" becomes "/sig thanks".
                if (n < words.size()) {
                    const std::vector<std::string_view> remaining(
                        words.begin() + static_cast<std::ptrdiff_t>(n), words.end());
                    replacement.append(" ").append(RuleText::joined(remaining, " "));
                }
                return text::toUtf16(replacement);
            }
            return whole;
        });
    return text::toUtf8(out);
}

std::string SnippetExpander::typedPass(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const int32_t before = RuleText::codePointBefore(text, i);
        // A slash right after a letter, digit or underscore is ordinary text, as in "and/or".
        const bool startsToken =
            text[i] == '/' &&
            (i == 0 || !(before >= 0 && (text::isAlphanumeric(before) || before == '_')));
        if (!startsToken) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size()) {
            const int32_t c = RuleText::codePointAt(text, end);
            if (!isShortcutCharacter(c)) {
                break;
            }
            ++end;
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
                ++end;
            }
        }
        const std::string_view token = text.substr(i, end - i);
        std::vector<std::string_view> parts;
        std::size_t start = 1;
        // k runs one past the last byte to close the last part, so even a lone "/" gives one part,
        // an empty one, and the loop below has something to try.
        for (std::size_t k = 1; k <= token.size(); ++k) {
            if (k == token.size() || token[k] == '-') {
                parts.push_back(token.substr(start, k - start));
                start = k + 1;
            }
        }
        bool replaced = false;
        // With only "/my-addr" known, "/my-addr-2" fails with three parts, matches with two and
        // becomes the expansion followed by "-2".
        for (std::size_t n = parts.size(); n >= 1 && !replaced; --n) {
            const std::vector<std::string_view> head(
                parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(n));
            const auto found = table_.find(
                RuleText::lowered(std::string("/").append(RuleText::joined(head, "-"))));
            if (found == table_.end()) {
                continue;
            }
            out += found->second;
            if (n < parts.size()) {
                const std::vector<std::string_view> tail(
                    parts.begin() + static_cast<std::ptrdiff_t>(n), parts.end());
                out.append("-").append(RuleText::joined(tail, "-"));
            }
            replaced = true;
        }
        if (!replaced) {
            out.append(token);
        }
        // Goes on behind the token in the source, so a shortcut inside an inserted expansion is
        // not expanded in turn.
        i = end;
    }
    return out;
}

} // namespace orlune
