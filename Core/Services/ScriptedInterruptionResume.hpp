#pragma once

#include "Core/Base/Duration.hpp"
#include "Core/Services/InterruptionResuming.hpp"

namespace orlune {

// Resumes after a fixed delay on the continuous clock (virtual under ManualExecutor); a
// cancelled wait resumes at once. For demonstrations and tests.
class ScriptedInterruptionResume final : public InterruptionResuming {
public:
    explicit ScriptedInterruptionResume(Duration delay)
        : delay_(delay) {}

    Duration delay() const { return delay_; }

    void startObserving() override {}
    void stopObserving() override {}
    // Sleeps for delay() and answers true; true as well when the sleep is cancelled.
    Task<bool> waitForResume() override;

private:
    Duration delay_;
};

} // namespace orlune
