/*
 * Drops the first copy of a phrase that is repeated straight away within a line. Each line is cut
 * at spaces, its words are numbered by key, and one pass from left to right compares those numbers
 * in windows, longest first. The pass either keeps the current word or jumps over a whole copy.
 * Comparisons ignore case and edge punctuation, while the output uses the words as they stood,
 * apart from a capital carried across a seam.
 */
#include "Core/Rules/RepeatedPhraseCollapser.hpp"

#include "Core/Rules/RuleText.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/CharacterClass.hpp"
#include "Core/Text/Lines.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace orlune {

namespace {

bool isProtectedKey(const std::string& key) {
    return !key.empty() &&
           (RuleText::isAllNumeric(key) || RuleText::protectedNumberWords().count(key) > 0);
}

// Needs the raw word, since wordKey strips the closing mark that is tested here.
bool endsSentence(std::string_view word) {
    return !word.empty() && (word.back() == '.' || word.back() == '!' || word.back() == '?');
}

RepeatedPhraseCollapser::WordSet lowered(const RepeatedPhraseCollapser::WordSet& words) {
    RepeatedPhraseCollapser::WordSet out;
    for (const auto& word : words) {
        out.insert(RuleText::lowered(word));
    }
    return out;
}

} // namespace

RepeatedPhraseCollapser::RepeatedPhraseCollapser(int maxWindow, const WordSet& allowlist)
    : maxWindow_(std::max(2, maxWindow))
    , allowlist_(std::make_shared<const WordSet>(lowered(allowlist))) {}

std::string RepeatedPhraseCollapser::collapse(std::string_view text) const {
    return RuleText::mapLines(text, [this](std::string_view l) { return collapseLine(l); });
}

std::string RepeatedPhraseCollapser::collapseLine(std::string_view line) const {
    const auto pieces = RuleText::splitAtSpaces(line);
    if (pieces.size() < 2) {
        return std::string(line);
    }
    // Views into the line; a word whose first letter is raised at a seam lives in `raised`.
    std::vector<std::string_view> words(pieces.begin(), pieces.end());
    // Sized once and never grown, because views in `words` may point into these strings and a
    // short string's characters can move with it.
    std::vector<std::string> raised(words.size());
    // Each key as a small number (equal keys, equal numbers; the empty key is 0), with the
    // per-word tests done once.
    std::unordered_map<std::string, int> numbering;
    std::vector<int> keys;
    std::vector<bool> guarded;
    std::vector<bool> allowed;
    keys.reserve(words.size());
    guarded.reserve(words.size());
    allowed.reserve(words.size());
    for (const auto word : words) {
        std::string key = RuleText::wordKey(word);
        guarded.push_back(isProtectedKey(key));
        allowed.push_back(!key.empty() && allowlist_->count(key) > 0);
        keys.push_back(
            key.empty() ? 0
                        : numbering.emplace(std::move(key), static_cast<int>(numbering.size()) + 1)
                              .first->second);
    }
    const std::size_t count = words.size();
    std::vector<std::string_view> kept;
    kept.reserve(count);
    std::size_t i = 0;
    while (i < count) {
        std::size_t found = 0;
        // Both copies must fit into what is left: with six words and i at 0, n starts at 3 at
        // most.
        const std::size_t longest = std::min(static_cast<std::size_t>(maxWindow_), (count - i) / 2);
        for (std::size_t n = longest; n >= 2; --n) {
            bool same = true;
            bool allOneWord = true;
            bool anyGuarded = false;
            for (std::size_t k = 0; k < n && same; ++k) {
                same = keys[i + k] != 0 && keys[i + k] == keys[i + n + k];
                allOneWord = allOneWord && keys[i + k] == keys[i];
                anyGuarded = anyGuarded || guarded[i + k];
            }
            if (same && !anyGuarded && !allOneWord && !endsSentence(words[i + n - 1])) {
                found = n;
                break;
            }
        }
        if (found == 0 && i + 1 < count && allowed[i] && keys[i + 1] == keys[i] && !guarded[i] &&
            !endsSentence(words[i])) {
            found = 1;
        }
        if (found == 0) {
            kept.push_back(words[i]);
            ++i;
            continue;
        }
        // The kept occurrence takes over a capital letter at the seam.
        const int32_t dropped = RuleText::codePointAt(words[i], 0);
        const int32_t next = RuleText::codePointAt(words[i + found], 0);
        if (dropped >= 0 && next >= 0 && text::isUppercase(dropped) && text::isLowercase(next)) {
            // Stored back into `words`, so a third copy inherits the capital in turn: "The cat the
            // cat the cat sat" ends as "The cat sat".
            raised[i + found] = text::capitalizingFirst(words[i + found]);
            words[i + found] = raised[i + found];
        }
        i += found;
    }
    return RuleText::joined(kept, " ");
}

} // namespace orlune
