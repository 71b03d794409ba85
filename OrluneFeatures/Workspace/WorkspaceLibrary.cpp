#include "OrluneFeatures/Workspace/WorkspaceLibrary.hpp"

#include "Core/Paths/AppPaths.hpp"
#include "OrluneData/NoteSync/NoteSyncRecordingLibrary.hpp"
#include "OrluneData/Store/BootstrapDictationStore.hpp"

#include <utility>

namespace orlune {

PersistenceBootstrap
WorkspaceLibrary::open(bool cloudSync, Executor& workers,
                       const std::optional<std::filesystem::path>& applicationSupport) {
    PersistenceBootstrap bootstrap =
        applicationSupport ? bootstrapDictationStore(cloudSync, workers, *applicationSupport)
                           : bootstrapDictationStore(cloudSync, workers);
    if (bootstrap.persistenceDegraded()) {
        return bootstrap;
    }
    // The persistent store opened there, so the folder is known.
    const std::filesystem::path support =
        applicationSupport ? *applicationSupport : AppPaths::applicationSupport();
    bootstrap.store = NoteSyncRecordingLibrary::make(std::move(bootstrap.store), support, workers);
    return bootstrap;
}

} // namespace orlune
