#pragma once

#include <filesystem>

namespace orlune {

// The files of one folder moved into another so that no moment of a crash loses one. Each
// file is renamed into place (never over a file of that name); across file systems it is
// copied into a private temporary file in the new folder (".moving-<name>.tmp-…"), synced,
// renamed into place and synced, and only then removed from the old folder. A move a crash cut
// short is finished by the next one: a file whose copy is in place already (the same size) is
// removed from the old folder, and the temporary files of an earlier move are removed. Works
// through the folders' descriptors, never following a link.
struct FolderMove {
    struct Outcome {
        int moved = 0;
        // Files left in the old folder: a different file of that name is in the new folder
        // already, or it could not be copied (the disk is full, …).
        int left = 0;
        bool operator==(const Outcome&) const = default;
    };

    // Moves every regular file directly in `from` (links, folders and anything else stay)
    // into `to`, which is made private (0700) first, then removes `from` when nothing is left
    // in it. Nothing to do without `from`.
    static Outcome moveFiles(const std::filesystem::path& from, const std::filesystem::path& to);
};

} // namespace orlune
