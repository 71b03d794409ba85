#pragma once

#include "Core/NoteSync/NoteSyncJournalStoring.hpp"
#include "Core/Paths/FileLock.hpp"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace orlune {

// The journal as a snapshot, "NoteSync/note-sync-journal.json" in Application Support by
// default, and a log of the updates since, "note-sync-journal.log" beside it; both 0600 in the
// 0700 folder. A save rewrites the snapshot whole (a temporary file written, fsynced and renamed
// into place) and starts a new log; an update appends one line to the log and syncs it before
// it returns, so it costs what changed. The log names the snapshot it follows (a generation
// both hold), so a log left over from an older snapshot is never replayed over a newer one; a
// last line cut short by a crash was never reported written and is dropped. Once the log
// outgrows the snapshot, an update folds it in (a save). A file that a load found unreadable or
// corrupt is never overwritten: the next save moves it aside first and logs where it went.
// Several processes may keep a store on one journal (the application records note edits while
// the sync tool runs): every operation, and every change a caller holds with beginChange, holds
// "note-sync-journal.lock" beside it (flock, waited for up to a lock wait), and a store that finds
// the files written by another since it last read or wrote them reads them again before it
// appends. Operations run one at a time; thread-safe.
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
    // A log below this is never folded into the snapshot.
    static constexpr std::size_t smallestLogToFold = 1u << 20;
    // About twice the journal of a library of 100,000 notes; a larger file is corrupt and never
    // read whole.
    static constexpr std::size_t maximumFileBytes = 64u << 20;
    // Another process holds the lock for one change of the journal (with the store write it
    // stands for); longer than any of those takes.
    static constexpr std::chrono::milliseconds defaultLockWait{30000};

    // Touches no file.
    FileNoteSyncJournalStore(std::filesystem::path directory, const std::string& filename,
                             std::chrono::milliseconds lockWait = defaultLockWait);
    // The default location; throws Failure(directoryUnavailable) when no home folder is known.
    static std::shared_ptr<FileNoteSyncJournalStore> atDefaultLocation();

    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& url() const { return url_; }
    const std::filesystem::path& logURL() const { return logURL_; }
    const std::filesystem::path& lockURL() const { return lockURL_; }
    // Where the last unusable journal file was moved, if one was.
    std::optional<std::filesystem::path> setAsidePath() const;

    // The empty journal when there is no file; Failure(unreadable) (anything but a regular file
    // included) or Failure(corrupt) (a file above maximumFileBytes included).
    Task<NoteSyncJournal> load() override;
    // Failure(unwritable) when any step fails; the previous file then stays intact.
    Task<void> save(NoteSyncJournal journal) override;
    // Failure(unwritable) when the line cannot be appended and synced (nothing of it stays), or
    // when the stored journal cannot be read to fold the log into.
    Task<void> update(NoteSyncJournal::Update update) override;
    // Failure(unwritable) when the lock is not had within the lock wait. While no journal folder
    // exists nothing is held (there is nothing to read); a save during the change takes the
    // lock once it has made the folder.
    Task<std::optional<NoteSyncJournal>> beginChange() override;
    void endChange() noexcept override;

private:
    enum class FileState { unknown, usable, unusable };
    // What a file was when this store last read or wrote it; none for a missing file.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modifiedNanoseconds = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    struct FilesSeen {
        std::optional<FileIdentity> snapshot;
        std::optional<FileIdentity> log;
        bool operator==(const FilesSeen&) const = default;
    };

    NoteSyncJournal loadLocked();
    void saveLocked(const NoteSyncJournal& journal);
    void updateLocked(const NoteSyncJournal::Update& update);
    // Replays the log's lines of `generation` over `journal`; false when the log cannot be read.
    bool replayLogLocked(const std::optional<std::string>& generation, NoteSyncJournal& journal);
    bool appendLocked(const std::string& line);
    void setAsideIfUnusableLocked();
    FilesSeen filesNowLocked() const;
    bool changedElsewhereLocked() const { return !seen_ || filesNowLocked() != *seen_; }
    // The lock for one operation, none when a change holds it already or there is no folder
    // yet; throws Failure(failure) when it is not had in time.
    std::optional<FileLock> holdForOperationLocked(Failure::Kind failure);

    const std::filesystem::path directory_;
    const std::filesystem::path url_;
    const std::filesystem::path logURL_;
    const std::filesystem::path lockURL_;
    const std::chrono::milliseconds lockWait_;
    mutable std::mutex mutex_;
    // The lock of the changes begun and not ended yet (holds_ of them).
    std::optional<FileLock> held_;
    int holds_ = 0;
    std::optional<FilesSeen> seen_;
    // The generation of the snapshot on disk, and the bytes of its log that hold whole lines;
    // no log to append to when absent.
    std::optional<std::string> generation_;
    std::optional<std::size_t> logBytes_;
    std::size_t snapshotBytes_ = 0;
    FileState fileState_ = FileState::unknown;
    std::optional<std::filesystem::path> setAside_;
};

} // namespace orlune
