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
    // Writes the changes since the last save or update over the stored journal: afterwards a
    // load gives the journal they were taken from. Costs what changed, not what is stored.
    virtual Task<void> update(NoteSyncJournal::Update update) = 0;
};

} // namespace orlune
