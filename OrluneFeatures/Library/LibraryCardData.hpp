#pragma once

#include "Core/Records/LibraryItemKind.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orlune {

// What one library card shows, built field by field by its users (LibraryCardMapping).
struct LibraryCardData {
    std::string resolvedTitle;
    std::string snippet;
    // The date line, with the speech statistics of a dictation.
    std::string meta;
    bool pinned = false;
    // The text shown differs from what was spoken.
    bool rewriteChanged = false;
    // The recording to play; none when there is no file.
    std::optional<std::filesystem::path> audioURL;
    // The recording's length in seconds; 0 without one.
    double audioDuration = 0;
    LibraryItemKind kind = LibraryItemKind::dictation;

    bool operator==(const LibraryCardData&) const = default;
};

} // namespace orlune
