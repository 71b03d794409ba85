#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Services/SettingsStore.hpp"
#include "OrluneData/Store/PersistenceBootstrap.hpp"
#include "OrluneFeatures/Workspace/OrluneWorkspace.hpp"
#include "OrluneFeatures/Workspace/OrluneWorkspaceAdapters.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace orlune {

// Builds the application's one workspace: the audio file store, the library (WorkspaceLibrary:
// the persistent store, its note changes journaled for note sync while this machine keeps a sync
// journal, else the in-memory fallback with persistence degraded, so the application always
// starts), the settings file, the adapters of this desktop (the online settings over the
// Secret Service, the account client, the local rewrite model, the sound server's inputs, the
// network monitor and the logind download inhibitor), then hands the stored microphone to the
// process-wide input preference. Main executor, once per process; never fails.
struct WorkspaceFactory {
    struct Options {
        // Cloud mirroring of the library; this desktop never asks for it.
        bool cloudSync = false;
        // Where the workspace runs; Executor::main() when null.
        Executor* main = nullptr;
        // Required: the library, takes and model managers run here; outlives the workspace.
        Executor* workers = nullptr;
        // The user's settings file when null.
        std::shared_ptr<SettingsStore> settingsStore;
        // The folder of the library's database; the user's when absent.
        std::optional<std::filesystem::path> applicationSupport;
        // The recordings' folder; the default one when null.
        std::shared_ptr<AudioFileStore> audioStore;
    };

    static constexpr const char* kFallbackReason =
        "this device can't run on-device speech recognition.";

    WorkspaceFactory() = delete;

    static std::shared_ptr<OrluneWorkspace> makeWorkspace(const Options& options);
    // The library of the launch (WorkspaceLibrary); logs each failed attempt under
    // "persistence".
    static PersistenceBootstrap bootstrapDictationStore(const Options& options);
    // The adapters of this desktop over `settingsStore`.
    static OrluneWorkspaceAdapters makeAdapters(const Options& options,
                                                std::shared_ptr<SettingsStore> settingsStore);
    // The settings file, or settings in memory (logged) when it cannot be read.
    static std::shared_ptr<SettingsStore> openSettingsStore();
};

} // namespace orlune
