#pragma once

#include "Core/Async/Executor.hpp"
#include "OrluneData/Store/PersistenceBootstrap.hpp"

#include <filesystem>
#include <string>

namespace orlune {

// The launch's store: the SQLite library in the Application Support folder (mirrored when
// `cloudSync`; this system has no mirroring, so that attempt fails and the store is opened again
// without it: syncUnavailable), else the library opened for reading only, whose writes wait in
// memory (a folder, file or disk that cannot be written), else a new, empty in-memory store
// (both notPersisting: nothing new outlives the run). Each failed
// attempt logs one line at error level under "persistence": "Cloud sync unavailable, using the
// local store without it: <error>" for the mirrored attempt when the local store then opened,
// "Persistent store init failed, using in-memory: <error>" otherwise. The persistent store runs its
// operations on a strand over `storeExecutor`, which must outlive it. Synchronous, never throws.
PersistenceBootstrap bootstrapDictationStore(bool cloudSync, Executor& storeExecutor);

// The same on the database in `applicationSupport` instead of the user's folder.
PersistenceBootstrap bootstrapDictationStore(bool cloudSync, Executor& storeExecutor,
                                             const std::filesystem::path& applicationSupport);

// The log line of a failed attempt that leaves the library in memory.
std::string persistentStoreFailureMessage(const std::exception_ptr& error);
// The log line of a failed attempt after which the library opened for reading only.
std::string readOnlyStoreMessage(const std::exception_ptr& error);
// The log line of a failed mirrored attempt after which the local store opened.
std::string syncUnavailableMessage(const std::exception_ptr& error);

} // namespace orlune
