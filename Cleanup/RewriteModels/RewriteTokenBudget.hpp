#pragma once

#include <cstddef>

namespace orlune {

// The output-token budget of a rewrite, sized from the length of the text being rewritten.
// Every generator and refiner that bounds an answer's length uses this one function.
struct RewriteTokenBudget {
    RewriteTokenBudget() = delete;

    // max(1, characters / 3) × 2 + 128, raised to `base`, then capped at `ceiling` (so a floor
    // above the ceiling yields the ceiling). `characters` counts user-perceived characters.
    // Pure, any thread.
    static int cap(std::size_t forCharacters, int base, int ceiling);
};

} // namespace orlune
