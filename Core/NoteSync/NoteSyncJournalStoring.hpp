#pragma once

#include "Core/Async/Task.hpp"
#include "Core/NoteSync/NoteSyncJournal.hpp"

namespace orlune {

// Where the journal lives between runs.
class NoteSyncJournalStoring {
public:
    virtual ~NoteSyncJournalStoring() = default;

    // The stored journal; the empty journal when none was stored.
    virtual Task<NoteSyncJournal> load() = 0;
    // Replaces the stored journal.
    virtual Task<void> save(NoteSyncJournal journal) = 0;
};

} // namespace orlune
