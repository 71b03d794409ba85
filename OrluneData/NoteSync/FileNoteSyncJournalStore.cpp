#include "OrluneData/NoteSync/FileNoteSyncJournalStore.hpp"

#include "Core/Base/Date.hpp"
#include "Core/Base/FileDescriptor.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "Core/Paths/SmallFile.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
                                                   const std::string& filename,
                                                   std::chrono::milliseconds lockWait)
    : directory_(std::move(directory))
    , url_(directory_ / filename)
    , logURL_(directory_ / (std::filesystem::path(filename).stem().string() + ".log"))
    , lockURL_(directory_ / (std::filesystem::path(filename).stem().string() + ".lock"))
    , lockWait_(lockWait) {}

namespace {

// The key of the snapshot that names its log's generation; older readers ignore it.
const char* const kGenerationKey = "logGeneration";

std::string logHeader(const std::string& generation) {
    Json header = Json::object();
    header["generation"] = generation;
    return detail::dumpJson(header) + "\n";
}

// Takes a failed append's bytes back off the log.
void dropFailedAppend(int log, off_t offset) {
    if (::ftruncate(log, offset) != 0) {
        // Left for later: the next append truncates to the same place first, and a load keeps
        // to the last whole line.
    }
}

} // namespace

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
    const auto hold = holdForOperationLocked(Failure::Kind::unreadable);
    co_return loadLocked();
}

Task<void> FileNoteSyncJournalStore::save(NoteSyncJournal journal) {
    std::lock_guard lock(mutex_);
    std::error_code error;
    if (!ensurePrivateDirectory(directory_, error)) {
        throw Failure(Failure::Kind::unwritable);
    }
    const auto hold = holdForOperationLocked(Failure::Kind::unwritable);
    saveLocked(journal);
    co_return;
}

Task<void> FileNoteSyncJournalStore::update(NoteSyncJournal::Update update) {
    std::lock_guard lock(mutex_);
    const auto hold = holdForOperationLocked(Failure::Kind::unwritable);
    updateLocked(update);
    co_return;
}

Task<std::optional<NoteSyncJournal>> FileNoteSyncJournalStore::beginChange() {
    std::lock_guard lock(mutex_);
    if (holds_ > 0) {
        // Held for this process already: nobody else wrote since.
        ++holds_;
        co_return std::nullopt;
    }
    std::error_code error;
    if (std::filesystem::is_directory(directory_, error)) {
        try {
            held_ = FileLock::acquire(lockURL_, lockWait_);
        } catch (const std::system_error&) {
            throw Failure(Failure::Kind::unwritable);
        }
    }
    ++holds_;
    if (!held_ || !changedElsewhereLocked()) {
        co_return std::nullopt;
    }
    try {
        co_return loadLocked();
    } catch (const Failure&) {
        // The caller goes on with what it has; a save sets the unusable file aside.
        co_return std::nullopt;
    }
}

void FileNoteSyncJournalStore::endChange() noexcept {
    std::lock_guard lock(mutex_);
    if (holds_ > 0 && --holds_ == 0) {
        held_.reset();
    }
}

std::optional<FileLock> FileNoteSyncJournalStore::holdForOperationLocked(Failure::Kind failure) {
    if (held_) {
        return std::nullopt;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(directory_, error)) {
        return std::nullopt;
    }
    try {
        FileLock lock = FileLock::acquire(lockURL_, lockWait_);
        if (holds_ > 0) {
            // A change begun before the folder existed holds the lock from now on.
            held_ = std::move(lock);
            return std::nullopt;
        }
        return lock;
    } catch (const std::system_error&) {
        throw Failure(failure);
    }
}

FileNoteSyncJournalStore::FilesSeen FileNoteSyncJournalStore::filesNowLocked() const {
    const auto identity = [](const std::filesystem::path& path) -> std::optional<FileIdentity> {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            return std::nullopt;
        }
        return FileIdentity{info.st_dev, info.st_ino, info.st_size,
                            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                                info.st_mtim.tv_nsec};
    };
    return FilesSeen{identity(url_), identity(logURL_)};
}

NoteSyncJournal FileNoteSyncJournalStore::loadLocked() {
    // Never through a link, never waiting on a FIFO, never more than a journal can be.
    const SmallFile file = SmallFile::read(url_, {.maximumBytes = maximumFileBytes});
    switch (file.status) {
    case SmallFile::Status::ok:
        break;
    case SmallFile::Status::missing:
        fileState_ = FileState::usable;
        generation_.reset();
        logBytes_.reset();
        seen_ = filesNowLocked();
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
    NoteSyncJournal journal;
    std::optional<std::string> generation;
    try {
        const Json json = parseJsonText(bytes);
        journal = NoteSyncJournal::fromJson(json);
        if (const auto it = json.find(kGenerationKey); it != json.end() && it->is_string()) {
            generation = it->get<std::string>();
        }
    } catch (const std::exception&) {
        fileState_ = FileState::unusable;
        throw Failure(Failure::Kind::corrupt);
    }
    snapshotBytes_ = bytes.size();
    if (!replayLogLocked(generation, journal)) {
        fileState_ = FileState::unusable;
        throw Failure(Failure::Kind::corrupt);
    }
    generation_ = generation;
    fileState_ = FileState::usable;
    seen_ = filesNowLocked();
    return journal;
}

bool FileNoteSyncJournalStore::replayLogLocked(const std::optional<std::string>& generation,
                                               NoteSyncJournal& journal) {
    logBytes_.reset();
    const SmallFile file = SmallFile::read(logURL_, {.maximumBytes = maximumFileBytes});
    if (file.status == SmallFile::Status::missing) {
        return true;
    }
    if (!file.ok()) {
        return false;
    }
    const std::string& bytes = file.bytes;
    std::size_t end = bytes.find('\n');
    if (end == std::string::npos) {
        // A header cut short: no update was ever appended after it.
        return true;
    }
    try {
        const Json header = parseJsonText(std::string_view(bytes).substr(0, end));
        if (!generation || !header.is_object() || header.value("generation", "") != *generation) {
            // The log of an older snapshot: everything in it is in this one.
            return true;
        }
    } catch (const std::exception&) {
        return false;
    }
    std::size_t start = end + 1;
    // The bytes that hold whole lines; appends go on from there.
    std::size_t whole = start;
    while (start < bytes.size()) {
        end = bytes.find('\n', start);
        if (end == std::string::npos) {
            // Cut before its newline: the update was never reported written.
            break;
        }
        try {
            journal.apply(NoteSyncJournal::Update::fromJson(
                parseJsonText(std::string_view(bytes).substr(start, end - start))));
        } catch (const std::exception&) {
            if (end + 1 != bytes.size()) {
                return false;
            }
            break;
        }
        start = end + 1;
        whole = start;
    }
    logBytes_ = whole;
    return true;
}

bool FileNoteSyncJournalStore::appendLocked(const std::string& line) {
    const FileDescriptor log(
        ::open(logURL_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!log.valid() || ::fstat(log.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const auto offset = static_cast<off_t>(*logBytes_);
    // Drops the tail a crash left after the last whole line.
    if (::ftruncate(log.get(), offset) != 0) {
        return false;
    }
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::pwrite(log.get(), line.data() + written, line.size() - written,
                                   offset + static_cast<off_t>(written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            dropFailedAppend(log.get(), offset);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fdatasync(log.get()) != 0) {
        dropFailedAppend(log.get(), offset);
        return false;
    }
    *logBytes_ += line.size();
    return true;
}

void FileNoteSyncJournalStore::updateLocked(const NoteSyncJournal::Update& update) {
    if (fileState_ == FileState::unknown) {
        try {
            (void)loadLocked();
        } catch (const Failure&) {
            // fileState_ now says unusable.
        }
    }
    if (fileState_ == FileState::usable && changedElsewhereLocked()) {
        // Another store wrote since: the log to append to, and where, are read again.
        try {
            (void)loadLocked();
        } catch (const Failure&) {
            // fileState_ now says unusable.
        }
    }
    if (fileState_ != FileState::usable) {
        throw Failure(Failure::Kind::unwritable);
    }
    const bool fold =
        !generation_ || !logBytes_ || *logBytes_ > std::max(smallestLogToFold, snapshotBytes_);
    if (!fold) {
        std::string line;
        try {
            line = detail::dumpJson(update.toJson()) + "\n";
        } catch (const std::exception&) {
            throw Failure(Failure::Kind::unwritable);
        }
        if (appendLocked(line)) {
            seen_ = filesNowLocked();
            return;
        }
        throw Failure(Failure::Kind::unwritable);
    }
    // The log is folded into a new snapshot (or one is made for a journal that has no log yet).
    NoteSyncJournal journal;
    try {
        journal = loadLocked();
    } catch (const Failure&) {
        throw Failure(Failure::Kind::unwritable);
    }
    journal.apply(update);
    saveLocked(journal);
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
    std::filesystem::path logAside = aside;
    logAside += ".log";
    // The log belongs to the snapshot kept aside; it goes with it.
    (void)::rename(logURL_.c_str(), logAside.c_str());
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
    const std::string generation = Uuid::random().uuidString();
    std::string bytes;
    try {
        Json json = journal.toJson();
        json[kGenerationKey] = generation;
        bytes = detail::dumpJson(json);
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
    generation_ = generation;
    snapshotBytes_ = bytes.size();
    logBytes_.reset();
    // The old log now follows an older snapshot, so it is ignored until this one replaces it;
    // should that fail, the next update makes a snapshot again.
    const std::string header = logHeader(generation);
    if (writeFileAtomically(logURL_, header, error)) {
        logBytes_ = header.size();
    }
    seen_ = filesNowLocked();
}

} // namespace orlune
