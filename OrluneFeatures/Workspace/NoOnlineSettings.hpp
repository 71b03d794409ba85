#pragma once

#include "OrluneFeatures/Workspace/OrluneWorkspaceAdapters.hpp"

namespace orlune {

// The online settings of a host that offers no online service (a headless tool, a benchmark):
// polishing on device, no transcription endpoint or key, images off. Nothing is stored, asked
// or sent; every key request fails with "No online service is set up here.".
struct NoOnlineSettings {
    static constexpr const char* kNoServiceReason = "No online service is set up here.";

    NoOnlineSettings() = delete;

    static OrluneWorkspaceAdapters::OnlineSettings make();
};

} // namespace orlune
