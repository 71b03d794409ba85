#pragma once

#include "Cleanup/ModelCache/ModelCacheHealth.hpp"
#include "Core/Engines/ModelAvailability.hpp"

namespace orlune {

// What to show and do about the on-device rewrite model at start-up and after a settings
// change. Pure, any thread.
struct RewriteModelLaunchPlanner {
    RewriteModelLaunchPlanner() = delete;

    // The settings that decide whether the model is wanted now.
    struct Context {
        // Polishing runs on this machine, not through an online provider.
        bool cleanupModeOnDevice = false;
        // The setting that turns AI polishing on.
        bool systemModelEnabled = false;
        // The system's own language model can polish on this machine.
        bool systemModelAvailable = false;

        bool operator==(const Context&) const = default;
    };

    enum class Action { none, warmFromHealthyCache, downloadIfAllowed };

    struct Plan {
        ModelAvailability::Status status;
        Action action = Action::none;

        bool operator==(const Plan&) const = default;
    };

    // The status follows support and cache health alone. The action is `none` unless the
    // device is supported, polishing runs here, AI polishing is on and the system model is not
    // available; then a healthy folder is warmed and a missing or partial one downloaded when
    // `downloadAllowed`.
    static Plan plan(bool deviceSupported, ModelCacheHealth health, const Context& context,
                     bool downloadAllowed);
};

} // namespace orlune
