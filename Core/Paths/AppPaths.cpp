#include "Core/Paths/AppPaths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune {

namespace {

// A variable counts only when it is set to an absolute path; the XDG base-directory rules say to
// ignore relative ones.
std::optional<std::filesystem::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

std::filesystem::path home() {
    if (auto fromEnvironment = absoluteVariable("HOME")) {
        return *fromEnvironment;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return std::filesystem::path(found->pw_dir);
    }
    // Never fall back to the working folder: user content would land wherever we started.
    throw std::runtime_error("no home folder: HOME is unset and the user has no home entry");
}

std::filesystem::path xdgFolder(const char* variable, const char* defaultUnderHome) {
    auto base = absoluteVariable(variable);
    return (base ? *base : home() / defaultUnderHome) / AppPaths::kBundleIdentifier;
}

// $TMPDIR (or /tmp) with the user id in the name, for when there is no runtime folder.
std::filesystem::path sharedTemporary(std::string_view prefix) {
    const auto base = absoluteVariable("TMPDIR").value_or("/tmp");
    return base / (std::string(prefix) + "-" + std::to_string(::geteuid()));
}

} // namespace

std::filesystem::path AppPaths::applicationSupport() {
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path AppPaths::caches() {
    return xdgFolder("XDG_CACHE_HOME", ".cache");
}

std::filesystem::path AppPaths::configuration() {
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path AppPaths::temporary() {
    if (auto runtime = absoluteVariable("XDG_RUNTIME_DIR")) {
        return *runtime / kBundleIdentifier;
    }
    return sharedTemporary(kBundleIdentifier);
}

std::filesystem::path AppPaths::appGroupContainer() {
    const std::string name = "group." + std::string(kBundleIdentifier);
    if (auto runtime = absoluteVariable("XDG_RUNTIME_DIR")) {
        return *runtime / name;
    }
    return sharedTemporary(name);
}

} // namespace orlune
