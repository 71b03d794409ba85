#pragma once

#include <filesystem>
#include <string_view>

namespace orlune {

// The application's folders, from the XDG base-directory variables (with their documented
// defaults under $HOME; a relative value is ignored, as the XDG rules say). Nothing here creates
// a folder; see PrivateDirectory.hpp. Throws std::runtime_error when neither $HOME nor the
// user database gives a home folder.
class AppPaths {
public:
    // "dev.eriverizav.ori"
    static constexpr std::string_view kBundleIdentifier = "dev.eriverizav.ori";

    // $XDG_DATA_HOME/dev.eriverizav.ori (the "Application Support" folder).
    static std::filesystem::path applicationSupport();
    // $XDG_CACHE_HOME/dev.eriverizav.ori (the "Caches" folder).
    static std::filesystem::path caches();
    // $XDG_CONFIG_HOME/dev.eriverizav.ori (settings file).
    static std::filesystem::path configuration();
    // The per-user temporary folder: $XDG_RUNTIME_DIR/dev.eriverizav.ori when the runtime folder
    // is set, else $TMPDIR (or /tmp)/dev.eriverizav.ori-<uid>. Callers create it with
    // ensurePrivateDirectory before use, which refuses a folder another user made.
    static std::filesystem::path temporary();
    // $XDG_RUNTIME_DIR/group.dev.eriverizav.ori, the container shared with the keyboard bridge;
    // without a runtime folder, $TMPDIR (or /tmp)/group.dev.eriverizav.ori-<uid>.
    static std::filesystem::path appGroupContainer();
};

} // namespace orlune
