#pragma once

#include "Core/Services/InterruptionResuming.hpp"

namespace orlune {

// Never resumes: waitForResume answers false at once.
class NoInterruptionResume final : public InterruptionResuming {
public:
    void startObserving() override {}
    void stopObserving() override {}
    Task<bool> waitForResume() override;
};

} // namespace orlune
