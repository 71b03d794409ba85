#pragma once

#include "Core/Base/FileDescriptor.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// Working inside a folder through descriptors, never following a symbolic link, so that a link
// planted in the folder (or swapped in while the work runs) cannot lead it elsewhere.

// Opens the folder at `path`; invalid when it is missing, not a folder, or a link itself (the
// folders above it are resolved as usual).
FileDescriptor openFolderNoFollow(const std::filesystem::path& path);
// Opens the sub-folder `name` of the open folder `parent`; invalid when it is missing, not a
// folder, or a link.
FileDescriptor openFolderAt(int parent, const std::string& name);
// The names directly in an open folder, without "." and ".."; nothing when it cannot be read.
std::optional<std::vector<std::string>> folderEntryNames(int folder);
// Removes the entry `name` of an open folder: a file or link itself (never what a link points
// to), or a sub-folder with everything in it down to 64 levels (what lies deeper stays, and so
// do the folders above it). True when the entry itself is gone.
bool removeFolderEntry(int folder, const std::string& name);

} // namespace orlune
