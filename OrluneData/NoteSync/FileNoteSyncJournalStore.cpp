#include "OrluneData/NoteSync/FileNoteSyncJournalStore.hpp"

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "Core/Paths/SmallFile.hpp"

#include <stdio.h>
#include <sys/stat.h>

namespace orlune {

const char* FileNoteSyncJournalStore::Failure::what() const noexcept {
    switch (kind_) {
    case Kind::directoryUnavailable:
        return "the note sync journal folder cannot be determined";
    case Kind::unreadable:
        return "the note sync journal cannot be read";
    case Kind::corrupt:
        return "the note sync journal is corrupt";
    case Kind::unwritable:
        return "the note sync journal cannot be written";
    }
    return "note sync journal failure";
}

FileNoteSyncJournalStore::FileNoteSyncJournalStore(std::filesystem::path directory,
                                                   const std::string& filename)
    : directory_(std::move(directory))
    , url_(directory_ / filename) {}

std::shared_ptr<FileNoteSyncJournalStore> FileNoteSyncJournalStore::atDefaultLocation() {
    std::filesystem::path support;
    try {
        support = AppPaths::applicationSupport();
    } catch (const std::exception&) {
        throw Failure(Failure::Kind::directoryUnavailable);
    }
    return std::make_shared<FileNoteSyncJournalStore>(support / kDefaultFolder, kDefaultFileName);
}

std::optional<std::filesystem::path> FileNoteSyncJournalStore::setAsidePath() const {
    std::lock_guard lock(mutex_);
    return setAside_;
}

Task<NoteSyncJournal> FileNoteSyncJournalStore::load() {
    std::lock_guard lock(mutex_);
    co_return loadLocked();
}

Task<void> FileNoteSyncJournalStore::save(NoteSyncJournal journal) {
    std::lock_guard lock(mutex_);
    saveLocked(journal);
    co_return;
}

NoteSyncJournal FileNoteSyncJournalStore::loadLocked() {
    // Never through a link, never waiting on a FIFO, never more than a journal can be.
    const SmallFile file = SmallFile::read(url_, {.maximumBytes = maximumFileBytes});
    switch (file.status) {
    case SmallFile::Status::ok:
        break;
    case SmallFile::Status::missing:
        fileState_ = FileState::usable;
        return NoteSyncJournal();
    case SmallFile::Status::tooLarge:
        fileState_ = FileState::unusable;
        throw Failure(Failure::Kind::corrupt);
    case SmallFile::Status::notRegular:
    case SmallFile::Status::otherOwner:
    case SmallFile::Status::failed:
        fileState_ = FileState::unusable;
        throw Failure(Failure::Kind::unreadable);
    }
    const std::string& bytes = file.bytes;
    try {
        NoteSyncJournal journal = decodeJsonText<NoteSyncJournal>(bytes);
        fileState_ = FileState::usable;
        return journal;
    } catch (const std::exception&) {
        fileState_ = FileState::unusable;
        throw Failure(Failure::Kind::corrupt);
    }
}

void FileNoteSyncJournalStore::setAsideIfUnusableLocked() {
    if (fileState_ == FileState::unknown) {
        try {
            (void)loadLocked();
        } catch (const Failure&) {
            // fileState_ now says unusable.
        }
    }
    if (fileState_ != FileState::unusable) {
        return;
    }
    struct stat info {};
    if (::lstat(url_.c_str(), &info) != 0) {
        fileState_ = FileState::usable;
        return;
    }
    const auto stamp = static_cast<long long>(Date::now().secondsSince1970());
    std::filesystem::path aside = url_;
    aside +=
        ".unreadable-" + std::to_string(stamp) + "-" + Uuid::random().uuidString().substr(0, 8);
    if (::rename(url_.c_str(), aside.c_str()) != 0) {
        throw Failure(Failure::Kind::unwritable);
    }
    setAside_ = aside;
    fileState_ = FileState::usable;
    OrluneLog::category("persistence")
        .notice("The note sync journal could not be read; it was kept as " + aside.string() +
                " and a new journal was started");
}

void FileNoteSyncJournalStore::saveLocked(const NoteSyncJournal& journal) {
    std::error_code error;
    if (!ensurePrivateDirectory(directory_, error)) {
        throw Failure(Failure::Kind::unwritable);
    }
    setAsideIfUnusableLocked();
    std::string bytes;
    try {
        bytes = encodeJsonText(journal);
    } catch (const std::exception&) {
        throw Failure(Failure::Kind::unwritable);
    }
    // The temporary file is created 0600 before a byte is written, then renamed into place.
    if (!writeFileAtomically(url_, bytes, error)) {
        throw Failure(Failure::Kind::unwritable);
    }
    if (::chmod(url_.c_str(), 0600) != 0) {
        throw Failure(Failure::Kind::unwritable);
    }
}

} // namespace orlune
