#include "Core/Insertion/SetupProgress.hpp"

#include "Core/Text/NumberFormat.hpp"

#include <algorithm>

namespace orlune {

std::size_t SetupProgress::completedCount() const {
    return static_cast<std::size_t>(std::ranges::count(states, SetupStepState::done));
}

bool SetupProgress::isComplete() const {
    return !states.empty() && !hasRemainingSteps();
}

bool SetupProgress::hasRemainingSteps() const {
    return std::ranges::any_of(states, [](SetupStepState s) { return s != SetupStepState::done; });
}

std::string SetupProgress::summary() const {
    return text::formatUnsigned(completedCount()) + " of " + text::formatUnsigned(totalCount());
}

} // namespace orlune
