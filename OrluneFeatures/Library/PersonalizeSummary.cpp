/*
 * Turns lists of words or snippets into one line of text for display. Records are first sorted by
 * date and reduced to their names, and `compose` then drops blank names, joins the leading ones
 * and counts the rest. The active style skips that path, as there is at most one. Nothing is kept
 * between calls, and the flag beside the text tells an invitation from real names.
 */
#include "OrluneFeatures/Library/PersonalizeSummary.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

namespace orlune {

namespace {

constexpr std::string_view kDictionaryInvitation = "Teach Orlune your names, jargon and acronyms";
constexpr std::string_view kSnippetsInvitation = "Say a shortcut, paste a whole paragraph";
constexpr std::string_view kStyleInvitation = "Choose how Orlune writes for you";
constexpr std::size_t kShownNames = 3;

// Blank once spaces and tabs (not line breaks) are trimmed.
bool isBlankName(std::string_view name) {
    // An empty name is blank too, since the search finds nothing in it.
    return name.find_first_not_of(" \t") == std::string_view::npos;
}

// The names of `items`, the latest createdAt first; equal dates keep their order.
template <class Item, class NameOf>
std::vector<std::string> newestFirst(const std::vector<Item>& items, NameOf nameOf) {
    // Sorting pointers leaves the caller's list untouched and copies no records; they stay valid
    // because `items` outlives this call.
    std::vector<const Item*> sorted;
    sorted.reserve(items.size());
    for (const Item& item : items) {
        sorted.push_back(&item);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Item* a, const Item* b) { return a->createdAt > b->createdAt; });
    std::vector<std::string> names;
    names.reserve(sorted.size());
    for (const Item* item : sorted) {
        names.push_back(nameOf(*item));
    }
    return names;
}

} // namespace

PersonalizeSummary PersonalizeSummary::compose(const std::vector<std::string>& names,
                                               std::string_view invitation) {
    std::vector<const std::string*> kept;
    for (const std::string& name : names) {
        if (!isBlankName(name)) {
            kept.push_back(&name);
        }
    }
    // Reached for an empty list and also for one holding only blank names.
    if (kept.empty()) {
        return {std::string(invitation), true};
    }
    std::string detail;
    for (std::size_t i = 0; i < kept.size() && i < kShownNames; ++i) {
        if (i > 0) {
            detail += ", ";
        }
        detail += *kept[i];
    }
    // Counts kept names, not all names: with "a", "", "b", "c", "d" four are kept, giving "a, b, c
    // +1 more".
    if (kept.size() > kShownNames) {
        detail += " +" + std::to_string(kept.size() - kShownNames) + " more";
    }
    return {std::move(detail), false};
}

PersonalizeSummary PersonalizeSummary::dictionary(const std::vector<CustomWord>& words) {
    return compose(newestFirst(words, [](const CustomWord& w) { return w.term; }),
                   kDictionaryInvitation);
}

PersonalizeSummary PersonalizeSummary::snippets(const std::vector<Snippet>& snippets) {
    return compose(newestFirst(snippets, [](const Snippet& s) { return s.shortcut(); }),
                   kSnippetsInvitation);
}

PersonalizeSummary PersonalizeSummary::style(const std::optional<StylePreset>& active) {
    if (!active) {
        return {std::string(kStyleInvitation), true};
    }
    return {active->name(), false};
}

} // namespace orlune
