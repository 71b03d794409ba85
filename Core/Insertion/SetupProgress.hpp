#pragma once

#include "Core/Insertion/SetupStepState.hpp"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace orlune {

// The finished steps of a setup checklist, in checklist order. A value.
struct SetupProgress {
    std::vector<SetupStepState> states;

    explicit SetupProgress(std::vector<SetupStepState> steps)
        : states(std::move(steps)) {}
    // A two-step progress, in order.
    SetupProgress(SetupStepState first, SetupStepState second)
        : states{first, second} {}

    std::size_t completedCount() const;
    std::size_t totalCount() const { return states.size(); }
    // At least one step, and every step done.
    bool isComplete() const;
    // Some step is not done.
    bool hasRemainingSteps() const;
    // "1 of 2".
    std::string summary() const;

    bool operator==(const SetupProgress&) const = default;
};

} // namespace orlune
