#pragma once

#include "OrluneFeatures/Workspace/BackgroundActivity.hpp"

#include <optional>
#include <string>

namespace orlune {

// The background activity of this desktop: while a model downloads, the machine neither idles
// nor sleeps, through a logind inhibitor ("idle:sleep", mode "block") taken on the system bus
// and released when the activity ends. Where there is no logind (no system bus, a container,
// another init) the activity does nothing, quietly: a download must not fail for it.
class LogindBackgroundActivity {
public:
    struct Options {
        // The D-Bus address of the bus to ask; the system bus when absent.
        std::optional<std::string> busAddress;
        // Shown by the desktop with the reason ("Orlune Vesk").
        std::string who = "Orlune Vesk";
        // How long the request may take before the activity goes on without it.
        int timeoutMilliseconds = 500;
    };

    LogindBackgroundActivity() = delete;

    // begin takes an inhibitor (blocking for at most the time-out) and returns the end that
    // releases it, once; any thread.
    static BackgroundActivity make(Options options);
    static BackgroundActivity make() { return make(Options{}); }
};

} // namespace orlune
