#pragma once

#include "Core/Records/CustomWord.hpp"
#include "Core/Records/Snippet.hpp"
#include "Core/Styles/StylePreset.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The one-line summary of the dictionary, the snippets or the active style on a
// personalization screen: the names of what is set up, or an invitation when nothing is. Pure.
struct PersonalizeSummary {
    std::string detail;
    // True when `detail` is the invitation.
    bool isEmpty = false;

    bool operator==(const PersonalizeSummary&) const = default;

    // The terms, newest first.
    static PersonalizeSummary dictionary(const std::vector<CustomWord>& words);
    // The shortcuts, newest first.
    static PersonalizeSummary snippets(const std::vector<Snippet>& snippets);
    // The active style's name as it is.
    static PersonalizeSummary style(const std::optional<StylePreset>& active);
    // The names that are not blank once spaces and tabs are trimmed (kept untrimmed, in order):
    // the first three joined by ", ", then " +N more" for the rest; the invitation when none.
    static PersonalizeSummary compose(const std::vector<std::string>& names,
                                      std::string_view invitation);
};

} // namespace orlune
