#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace orlune {

// Collapses a phrase of two or more words said twice in a row ("I think I think we go" ->
// "I think we go"), keeping the second occurrence; a doubled single word is collapsed only
// when it is on the allow-list. Works line by line; numbers are never collapsed. Pure; may
// run on any thread.
class RepeatedPhraseCollapser {
public:
    using WordSet = std::set<std::string, std::less<>>;

    // `maxWindow` below 2 becomes 2; allow-list entries are lower-cased.
    RepeatedPhraseCollapser(int maxWindow, const WordSet& allowlist);

    int maxWindow() const { return maxWindow_; }
    const WordSet& allowlist() const { return *allowlist_; }

    // The text with repeats collapsed; lines of two or more words are rebuilt with single
    // spaces.
    std::string collapse(std::string_view text) const;

private:
    std::string collapseLine(std::string_view line) const;

    int maxWindow_;
    std::shared_ptr<const WordSet> allowlist_;
};

} // namespace orlune
