#pragma once

#include "Core/Async/Task.hpp"
#include "Core/NoteSync/NoteSyncOutcome.hpp"
#include "Core/NoteSync/NoteSyncStatus.hpp"

namespace orlune {

// Switching note sync on and off and running it.
class NoteSyncing {
public:
    virtual ~NoteSyncing() = default;

    // Never fails.
    virtual Task<NoteSyncStatus> status() = 0;
    // Binds sync to the signed-in account; `claimingUnscopedChanges` hands the changes made
    // while sync was off to it. Throws the backend's NoteSyncError or the journal store's error.
    virtual Task<NoteSyncStatus> enable(bool claimingUnscopedChanges) = 0;
    // Never fails; the journal keeps everything but its active scope.
    virtual Task<void> disable() = 0;
    // One run: pull, merge, push. Never throws.
    virtual Task<NoteSyncOutcome> sync() = 0;
};

} // namespace orlune
