#pragma once

#include "Core/NoteSync/NoteSyncJournalStoring.hpp"

#include <cstddef>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace orlune {

// The journal in one JSON file, "NoteSync/note-sync-journal.json" in Application Support by
// default. Every load reads the file, every save rewrites it whole: a 0600 temporary file in
// the 0700 folder, written, fsynced and renamed into place. A file that a load found unreadable
// or corrupt is never overwritten: the next save moves it aside first and logs where it went.
// Operations run one at a time; thread-safe.
class FileNoteSyncJournalStore final : public NoteSyncJournalStoring {
public:
    class Failure : public std::exception {
    public:
        enum class Kind { directoryUnavailable, unreadable, corrupt, unwritable };
        explicit Failure(Kind kind)
            : kind_(kind) {}
        Kind kind() const { return kind_; }
        const char* what() const noexcept override;
        bool operator==(const Failure& other) const { return kind_ == other.kind_; }

    private:
        Kind kind_;
    };

    static constexpr const char* kDefaultFolder = "NoteSync";
    static constexpr const char* kDefaultFileName = "note-sync-journal.json";
    // About twice the journal of a library of 100,000 notes; a larger file is corrupt and never
    // read whole.
    static constexpr std::size_t maximumFileBytes = 64u << 20;

    // Touches no file.
    FileNoteSyncJournalStore(std::filesystem::path directory, const std::string& filename);
    // The default location; throws Failure(directoryUnavailable) when no home folder is known.
    static std::shared_ptr<FileNoteSyncJournalStore> atDefaultLocation();

    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& url() const { return url_; }
    // Where the last unusable journal file was moved, if one was.
    std::optional<std::filesystem::path> setAsidePath() const;

    // The empty journal when there is no file; Failure(unreadable) (anything but a regular file
    // included) or Failure(corrupt) (a file above maximumFileBytes included).
    Task<NoteSyncJournal> load() override;
    // Failure(unwritable) when any step fails; the previous file then stays intact.
    Task<void> save(NoteSyncJournal journal) override;

private:
    enum class FileState { unknown, usable, unusable };

    NoteSyncJournal loadLocked();
    void saveLocked(const NoteSyncJournal& journal);
    void setAsideIfUnusableLocked();

    const std::filesystem::path directory_;
    const std::filesystem::path url_;
    mutable std::mutex mutex_;
    FileState fileState_ = FileState::unknown;
    std::optional<std::filesystem::path> setAside_;
};

} // namespace orlune
