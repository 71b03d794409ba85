#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace orlune::packagingtest {

// The root the fixture installed this build into, with /usr as the prefix.
std::filesystem::path root();
// `relative` (e.g. "usr/bin/orlune-vesk") inside the root.
std::filesystem::path installed(const std::filesystem::path& relative);

// The installed desktop entry and AppStream metadata of the application.
std::filesystem::path desktopEntry();
std::filesystem::path metainfo();

// The keys of one group of a desktop entry ("Desktop Entry" unless told), as written.
std::map<std::string, std::string> readDesktopEntry(const std::filesystem::path& file,
                                                    const std::string& group = "Desktop Entry");

// A checker the tree is read with (desktop-file-validate, appstreamcli), found on PATH.
bool hasProgram(const std::string& name);

} // namespace orlune::packagingtest
