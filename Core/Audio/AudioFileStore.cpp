#include "Core/Audio/AudioFileStore.hpp"

#include "Core/Base/FileDescriptor.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "Core/Paths/PrivateDirectory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace orlune {

namespace {

constexpr std::string_view kFolderName = "OrluneAudio";
constexpr std::string_view kExtension = ".m4a";

class DirectoryStream {
public:
    explicit DirectoryStream(DIR* dir)
        : dir_(dir) {}
    ~DirectoryStream() {
        if (dir_ != nullptr) {
            ::closedir(dir_);
        }
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;

    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

// Opens a folder without following a link in its place.
FileDescriptor openFolder(const std::filesystem::path& path) {
    return FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FileDescriptor openFolderAt(int parent, const char* name) {
    return FileDescriptor(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The names directly in an open folder, without "." and "..". Nothing when it cannot be read.
std::optional<std::vector<std::string>> entryNames(int folder) {
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return std::nullopt;
    }
    const DirectoryStream stream(::fdopendir(copy));
    if (stream.get() == nullptr) {
        ::close(copy);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    return names;
}

// How many folder levels a removal descends. Takes lie flat in the audio folder, so anything
// deeper is not ours; the bound keeps the descriptors held (one per level) few.
constexpr std::size_t kMaxRemovalDepth = 64;

// Removes one entry of an open folder; a sub-folder with its contents, down to kMaxRemovalDepth
// levels (what lies deeper stays, and so do the folders above it). Every step works on
// descriptors relative to the folder and never follows a link, so a link planted anywhere below
// cannot redirect the removal outside. The walk keeps its own stack of levels: a deep tree cannot
// exhaust the thread's stack.
bool removeEntry(int folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ::unlinkat(folder, name.c_str(), 0) == 0;
    }
    struct Level {
        std::string name;
        FileDescriptor fd;
        std::vector<std::string> entries;
        std::size_t next = 0;
    };
    std::vector<Level> levels;
    // Opens a sub-folder of the deepest level (or of `folder`) as a new level; false when it
    // cannot be opened or listed.
    const auto descend = [&levels](int parent, const std::string& child) {
        FileDescriptor fd = openFolderAt(parent, child.c_str());
        if (!fd.valid()) {
            return false;
        }
        std::optional<std::vector<std::string>> entries = entryNames(fd.get());
        if (!entries) {
            return false;
        }
        levels.push_back(Level{child, std::move(fd), std::move(*entries), 0});
        return true;
    };
    if (!descend(folder, name)) {
        return false;
    }
    bool removed = false;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            const std::string own = std::move(level.name);
            levels.pop_back();
            const int parent = levels.empty() ? folder : levels.back().fd.get();
            removed = ::unlinkat(parent, own.c_str(), AT_REMOVEDIR) == 0;
            continue;
        }
        const std::string entry = level.entries[level.next++];
        const int parent = level.fd.get();
        if (::fstatat(parent, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            ::unlinkat(parent, entry.c_str(), 0);
        } else if (levels.size() < kMaxRemovalDepth) {
            descend(parent, entry);
        }
    }
    return removed;
}

} // namespace

AudioFileStore::AudioFileStore()
    : AudioFileStore(makeDefault([] { return AppPaths::caches(); })) {}

AudioFileStore::AudioFileStore(std::filesystem::path directory)
    : directory_(std::move(directory)) {}

AudioFileStore::AudioFileStore(std::filesystem::path directory,
                               std::optional<std::filesystem::path> parent)
    : directory_(std::move(directory))
    , privateParent_(std::move(parent)) {}

AudioFileStore
AudioFileStore::makeDefault(const std::function<std::filesystem::path()>& cachesFolder) {
    std::filesystem::path caches;
    try {
        caches = cachesFolder();
    } catch (const std::exception&) {
        caches.clear();
    }
    if (!caches.empty()) {
        return AudioFileStore(caches / kFolderName);
    }
    OrluneLog::category("AudioFileStore")
        .error("Caches directory unavailable; falling back to temporary directory (audio may be "
               "purged early)");
    const std::filesystem::path temporary = AppPaths::temporary();
    return AudioFileStore(temporary / kFolderName, temporary);
}

bool AudioFileStore::isAcceptedFilename(std::string_view filename) {
    constexpr std::size_t uuidLength = 36;
    if (filename.size() != uuidLength + kExtension.size() || !filename.ends_with(kExtension)) {
        return false;
    }
    const std::string_view stem = filename.substr(0, uuidLength);
    const auto id = Uuid::parse(stem);
    return id && id->uuidString() == stem;
}

bool AudioFileStore::ensureDirectory() {
    std::error_code ignored;
    if (privateParent_ && !ensurePrivateDirectory(*privateParent_, ignored)) {
        return false;
    }
    return ensurePrivateDirectory(directory_, ignored);
}

std::filesystem::path AudioFileStore::url(const std::string& filename) const {
    if (!isAcceptedFilename(filename)) {
        return {};
    }
    return directory_ / filename;
}

std::string AudioFileStore::makeFilename(const Uuid& take) const {
    return take.uuidString() + std::string(kExtension);
}

bool AudioFileStore::fileExists(const RecordedAudio& audio) const {
    if (!isAcceptedFilename(audio.filename)) {
        return false;
    }
    const FileDescriptor folder = openFolder(directory_);
    struct stat info {};
    return folder.valid() &&
           ::fstatat(folder.get(), audio.filename.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

void AudioFileStore::delete_(const RecordedAudio& audio) {
    if (!isAcceptedFilename(audio.filename)) {
        return;
    }
    const FileDescriptor folder = openFolder(directory_);
    if (folder.valid()) {
        removeEntry(folder.get(), audio.filename);
    }
}

std::int64_t AudioFileStore::removeAll() {
    const FileDescriptor folder = openFolder(directory_);
    if (!folder.valid()) {
        return 0;
    }
    const auto names = entryNames(folder.get());
    if (!names) {
        return 0;
    }
    std::int64_t removed = 0;
    for (const std::string& name : *names) {
        if (removeEntry(folder.get(), name)) {
            ++removed;
        }
    }
    return removed;
}

std::int64_t AudioFileStore::totalBytes() const {
    const FileDescriptor folder = openFolder(directory_);
    if (!folder.valid()) {
        return 0;
    }
    const auto names = entryNames(folder.get());
    if (!names) {
        return 0;
    }
    std::int64_t total = 0;
    for (const std::string& name : *names) {
        struct stat info {};
        if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        const auto size = static_cast<std::int64_t>(info.st_size);
        if (__builtin_add_overflow(total, size, &total)) {
            return std::numeric_limits<std::int64_t>::max();
        }
    }
    return total;
}

} // namespace orlune
