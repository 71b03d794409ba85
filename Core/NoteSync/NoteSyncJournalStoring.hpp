#pragma once

#include "Core/Async/Task.hpp"
#include "Core/NoteSync/NoteSyncJournal.hpp"

#include <optional>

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

    // Keeps other processes from writing the stored journal until the matching endChange(), so
    // that what the caller changes and saves meanwhile starts from what is stored. Calls nest;
    // the store is released at the last end. Gives the stored journal when another process
    // wrote it since this store last read or wrote it, none otherwise. The default is a store
    // no other process writes. Throws when the store cannot be held; then no end is due.
    virtual Task<std::optional<NoteSyncJournal>> beginChange() { co_return std::nullopt; }
    virtual void endChange() noexcept {}
};

} // namespace orlune
