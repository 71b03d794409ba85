#pragma once

#include "Core/Records/PolishEngine.hpp"
#include "Core/Records/PolishOutcome.hpp"

namespace orlune {

// Which generative engine took part in a cleanup and how it ended.
struct PolishReport {
    PolishEngine engine;
    PolishOutcome outcome;

    bool operator==(const PolishReport&) const = default;
};

} // namespace orlune
