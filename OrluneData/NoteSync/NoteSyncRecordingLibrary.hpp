#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Services/DictationStore.hpp"

#include <filesystem>
#include <memory>

namespace orlune {

// The library of a program that edits notes while orlune-note-sync syncs them from another
// process (the application): once this machine keeps a note sync journal
// ("NoteSync/note-sync-journal.json" in `applicationSupport`, made when sync is first switched
// on), every note save and deletion is journaled before it is written (SyncRecordingDictationStore
// over an engine of its own on that journal, which reaches no server), so the next run pushes it.
// Until then notes are written as they are: switching sync on takes in what the library holds.
// Whether the journal is there is asked at each save, so sync switched on while the program
// runs is followed from the next save.
struct NoteSyncRecordingLibrary {
    NoteSyncRecordingLibrary() = delete;

    // `executor` runs the journal's operations and outlives the store.
    static std::shared_ptr<DictationStore> make(std::shared_ptr<DictationStore> library,
                                                const std::filesystem::path& applicationSupport,
                                                Executor& executor);
};

} // namespace orlune
