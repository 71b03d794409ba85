#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Services/SecureCredentialStore.hpp"
#include "Core/Services/SettingsStore.hpp"
#include "OrluneFeatures/Workspace/OrluneWorkspaceAdapters.hpp"

#include <memory>

namespace orlune {

// The online settings of the workspace adapters as the application keeps them: the polishing,
// transcription and image settings over the settings store and one shared credential store,
// each with a private transport of its own, and their credential refreshes. Main thread.
struct OnlineSettingsAdapters {
    OnlineSettingsAdapters() = delete;

    // `vaultExecutor` runs the credential vaults (a thread pool) and must outlive them.
    static OrluneWorkspaceAdapters::OnlineSettings
    make(std::shared_ptr<SettingsStore> settings,
         std::shared_ptr<SecureCredentialStore> credentials, Executor& vaultExecutor);
};

} // namespace orlune
