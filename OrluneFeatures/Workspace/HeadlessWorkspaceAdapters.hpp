#pragma once

#include "Core/Services/SettingsStore.hpp"
#include "OrluneFeatures/Workspace/OrluneWorkspaceAdapters.hpp"

#include <memory>

namespace orlune {

// The workspace adapters of a program without a window or online services (a command-line
// tool, a benchmark): NoOnlineSettings, the account client over the Secret Service keyring and
// the private transport, this system's rewrite model (LocalRewriteModelAdapters), the
// on-device speech runtime named in the settings or installed (OnDeviceSpeechRuntime) unless
// `platform` brings a kit, and a fake engine that refuses as the last resort. Every switch keeps
// its default; the host changes those it needs.
struct HeadlessWorkspaceAdapters {
    HeadlessWorkspaceAdapters() = delete;

    // `platform.main` and `platform.workers` are required: the rewrite lifecycle runs on the
    // first, the account client and the model managers on the second.
    static OrluneWorkspaceAdapters make(std::shared_ptr<SettingsStore> settings,
                                        OrluneWorkspaceAdapters::Platform platform);
};

} // namespace orlune
