#pragma once

#include <cstdlib>

namespace orlune::bench {

// A benchmark's count of iterations or repetitions, or 1 in a smoke run (ORLUNE_BENCH_SMOKE set,
// as scripts/test sets it), which shows that every benchmark still runs, not how fast.
inline int count(int measured) {
    return std::getenv("ORLUNE_BENCH_SMOKE") != nullptr ? 1 : measured;
}

} // namespace orlune::bench
