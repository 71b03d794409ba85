#pragma once

namespace orlune {

// One step of a setup checklist.
enum class SetupStepState {
    done,
    inProgress,
    pending,
};

} // namespace orlune
