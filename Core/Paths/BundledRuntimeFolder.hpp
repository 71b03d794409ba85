#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace orlune {

// Where a program looks for a runtime library folder the build ships beside it (the speech
// runtime, the language-model runtime): one rule for all of them, read from the running
// program's own location, so that no path of the machine that built it is compiled in.
//   - A program of a build tree (its folder holds the marker the build writes) looks only in
//     <its folder>/<name>, which the build fills.
//   - Any other program is taken as installed and looks only in its prefix's library folder,
//     <its folder>/<the install's path from the programs' folder>/<name>, which only whoever
//     installed it can write.
// Nothing else is searched: not the current folder, not the library path, not a build folder
// named at build time. Any thread.
struct BundledRuntimeFolder {
    BundledRuntimeFolder() = delete;

    // The file a build tree's folder holds, and only a build tree's.
    static constexpr std::string_view kBuildTreeMarker = ".orlune-build-tree";

    // What the rule weighs, so that it can be shown without touching the process.
    struct Places {
        // The folder of the running program, free of links; empty when it cannot be known.
        std::filesystem::path programFolder;
        // Whether that folder holds kBuildTreeMarker.
        bool inBuildTree = false;
        // The install's folder of bundled runtimes relative to its programs' folder (for
        // example "../lib/orlune-vesk").
        std::filesystem::path installedFromPrograms;
    };

    // The folder `name` is looked for in; none without a program folder (the current folder is
    // no answer: whoever starts the program chooses it). Pure.
    static std::optional<std::filesystem::path> resolve(const Places& places,
                                                        std::string_view name);
    // The places of this process.
    static Places places();
    // resolve(places(), name).
    static std::optional<std::filesystem::path> folder(std::string_view name);
};

} // namespace orlune
