#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace orlune {

// The recordings of deleted notes that stay on disk for a possible undo, named in a small file
// of their own. An undo only lives as long as its process: a later start removes every recording
// named here that no dictation or note refers to (the workspace's sweep), so that a deleted
// note's audio does not stay for good when the application quits with the undo still offered.
//
// One name per line, each an accepted "<UUID>.m4a"; the file is written atomically (0600, its
// folder made private). Thread-safe: every member takes the lock and does its file work on the
// calling thread. Nothing throws; a write that fails is logged and the names stay in memory.
class HeldNoteRecordings {
public:
    // Beside the audio folder: "held-note-recordings" in its parent folder.
    static std::filesystem::path fileBeside(const std::filesystem::path& audioDirectory);

    // Reads the names already held (those of an earlier process); a missing or unreadable file
    // holds nothing.
    explicit HeldNoteRecordings(std::filesystem::path file);
    HeldNoteRecordings(const HeldNoteRecordings&) = delete;
    HeldNoteRecordings& operator=(const HeldNoteRecordings&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // The recording `filename` stays for an undo; a name that is not accepted is ignored.
    void hold(const std::string& filename);
    // The recording no longer waits for an undo (it was removed, or a record holds it again).
    void release(const std::string& filename);
    // Every name held now, in the order they were held.
    std::vector<std::string> held() const;
    // Releases all of `filenames` at once.
    void release(const std::vector<std::string>& filenames);

private:
    void saveLocked() const;

    std::filesystem::path file_;
    mutable std::mutex lock_;
    std::vector<std::string> names_;
};

} // namespace orlune
