#pragma once

#include "Core/Async/Executor.hpp"
#include "OrluneData/Store/PersistenceBootstrap.hpp"

#include <filesystem>
#include <optional>

namespace orlune {

// The library a workspace runs on, as the desktop application opens it: the store bootstrap of
// the launch (bootstrapDictationStore), with the note changes journaled for note sync while this
// machine keeps a sync journal (NoteSyncRecordingLibrary), so that orlune-note-sync pushes the
// edits made in the application. The in-memory fallback is left as it is: nothing of it
// outlives the process. Synchronous, never throws.
struct WorkspaceLibrary {
    WorkspaceLibrary() = delete;

    // `applicationSupport` is the folder of the library and of its sync journal, the user's
    // when absent; `workers` runs the store and outlives it.
    static PersistenceBootstrap
    open(bool cloudSync, Executor& workers,
         const std::optional<std::filesystem::path>& applicationSupport);
};

} // namespace orlune
