#include "Core/Services/ScriptedInterruptionResume.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"

namespace orlune {

namespace {

// Takes the delay by value so the wait does not depend on the policy object staying alive.
Task<bool> resumeAfter(Duration delay) {
    try {
        co_await sleepFor(delay);
    } catch (const Cancelled&) {
        // A cancelled wait still lets the session resume.
    }
    co_return true;
}

} // namespace

Task<bool> ScriptedInterruptionResume::waitForResume() {
    return resumeAfter(delay_);
}

} // namespace orlune
