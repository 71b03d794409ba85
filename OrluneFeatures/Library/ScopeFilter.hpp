#pragma once

#include "Core/Records/OrluneAudience.hpp"
#include "Core/Records/Scope.hpp"

#include <vector>

namespace orlune {

// The audience filter of the dictionary and snippets panes. Pure.
struct ScopeFilter {
    ScopeFilter() = delete;

    // The items whose scope the audience includes, in order; `all` keeps every item.
    template <class Item, class ScopeOf>
    static std::vector<Item> apply(const std::vector<Item>& items, OrluneAudience audience,
                                   ScopeOf scopeOf) {
        if (audience == OrluneAudience::all) {
            return items;
        }
        std::vector<Item> kept;
        for (const Item& item : items) {
            if (includes(audience, scopeOf(item))) {
                kept.push_back(item);
            }
        }
        return kept;
    }
};

} // namespace orlune
