#pragma once

#include "Core/Records/Snippet.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// Replaces snippet shortcuts by their expansions, typed ("/sig") or spoken ("slash sig",
// "forward slash my dash addr"). Expansions are inserted exactly as stored. Immutable after
// construction. Pure; may run on any thread.
class SnippetExpander {
public:
    using Table = std::map<std::string, std::string, std::less<>>;

    // A later snippet with the same (lower-cased) shortcut or spoken key replaces an earlier
    // one.
    explicit SnippetExpander(const std::vector<Snippet>& snippets);

    // Lower-cased shortcut -> expansion.
    const Table& table() const { return table_; }
    // Spoken key (the shortcut's words run together) -> lower-cased shortcut.
    const Table& spokenTable() const { return spokenTable_; }
    // The most words any shortcut has when spoken, 1...8.
    int maxSpokenWords() const { return maxSpokenWords_; }

    // The text with spoken shortcuts rewritten as typed ones, then every typed shortcut
    // replaced by its expansion. Without snippets the text is returned unchanged.
    std::string expand(std::string_view text) const;

private:
    std::string spokenPass(std::string_view text) const;
    std::string typedPass(std::string_view text) const;

    Table table_;
    Table spokenTable_;
    int maxSpokenWords_ = 1;
};

} // namespace orlune
