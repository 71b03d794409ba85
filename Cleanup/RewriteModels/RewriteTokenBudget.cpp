#include "Cleanup/RewriteModels/RewriteTokenBudget.hpp"

#include <algorithm>
#include <limits>

namespace orlune {

int RewriteTokenBudget::cap(std::size_t forCharacters, int base, int ceiling) {
    // Computed wide so that a huge text cannot overflow before the ceiling applies.
    const long long thirds =
        std::max<long long>(1, static_cast<long long>(std::min<std::size_t>(
                                   forCharacters / 3, std::numeric_limits<long long>::max() / 4)));
    const long long estimate = thirds * 2 + 128;
    const long long raised = std::max<long long>(estimate, base);
    return static_cast<int>(std::min<long long>(raised, ceiling));
}

} // namespace orlune
