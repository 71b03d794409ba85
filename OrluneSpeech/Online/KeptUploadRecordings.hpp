#pragma once

#include "Core/Audio/AudioFileStore.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace orlune {

// The recordings of online takes whose upload failed, each kept as "<UUID>.m4a" in a private
// folder of its own until the user sends it again (a successful resend removes it) or discards
// it, "Clear saved audio" removes them all, or it is older than kLongestKept: nothing is kept
// unasked for longer (a start sweeps them). The saved-audio summary counts them.
//
// Every member is a synchronous file-system call on the calling thread, so any thread may use
// one; nothing but keep throws. Only "<UUID>.m4a" names directly inside the folder are touched,
// through descriptors that never follow a link.
class KeptUploadRecordings {
public:
    // How long a kept recording waits for the user at most.
    static constexpr std::chrono::hours kLongestKept{24 * 7};

    // "Kept" inside the online recordings folder (in the data folder).
    static std::filesystem::path defaultFolder();

    explicit KeptUploadRecordings(std::filesystem::path folder = defaultFolder());

    const std::filesystem::path& folder() const { return folder_; }

    // Moves a finished take (a "<UUID>.m4a" on the same file system) into the folder, making
    // the folder private first, and returns where it is now. Throws
    // std::filesystem::filesystem_error when it cannot (the take then stays where it was).
    std::filesystem::path keep(const std::filesystem::path& take) const;
    // One kept recording.
    struct Entry {
        std::filesystem::path recording;
        // When it was written (seconds since the Unix epoch).
        std::int64_t writtenAt = 0;
        std::int64_t bytes = 0;

        bool operator==(const Entry&) const = default;
    };

    // The kept recordings, newest first (ties by name); empty when the folder cannot be listed.
    // Links and other names are left out.
    std::vector<Entry> list() const;
    // Whether `recording` names a kept recording that is still there.
    bool contains(const std::filesystem::path& recording) const;
    // Removes one kept recording; false for anything else or one already gone.
    bool remove(const std::filesystem::path& recording) const;
    // Removes every kept recording; answers how many went.
    std::int64_t removeAll() const;
    // The bytes the kept recordings take.
    std::int64_t totalBytes() const;
    // Removes those last written before `cutoff`; answers how many went.
    std::int64_t removeWrittenBefore(std::filesystem::file_time_type cutoff) const;

private:
    // The name of a recording directly inside the folder; empty for any other path.
    std::string nameOf(const std::filesystem::path& recording) const;

    std::filesystem::path folder_;
    // The folder's file operations (accepted names, no link followed).
    mutable AudioFileStore files_;
};

} // namespace orlune
