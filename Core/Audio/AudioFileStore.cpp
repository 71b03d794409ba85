#include "Core/Audio/AudioFileStore.hpp"

#include "Core/Base/FileDescriptor.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "Core/Paths/FolderEntries.hpp"
#include "Core/Paths/PrivateDirectory.hpp"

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

} // namespace

AudioFileStore::AudioFileStore()
    : AudioFileStore(makeDefault([] { return AppPaths::applicationSupport(); })) {}

AudioFileStore::AudioFileStore(std::filesystem::path directory)
    : directory_(std::move(directory)) {}

AudioFileStore::AudioFileStore(std::filesystem::path directory,
                               std::optional<std::filesystem::path> parent)
    : directory_(std::move(directory))
    , privateParent_(std::move(parent)) {}

AudioFileStore
AudioFileStore::makeDefault(const std::function<std::filesystem::path()>& dataFolder) {
    std::filesystem::path data;
    try {
        data = dataFolder();
    } catch (const std::exception&) {
        data.clear();
    }
    if (!data.empty()) {
        return AudioFileStore(data / kFolderName);
    }
    OrluneLog::category("AudioFileStore")
        .error("Data directory unavailable; falling back to temporary directory (audio may be "
               "purged early)");
    const std::filesystem::path temporary = AppPaths::temporary();
    return AudioFileStore(temporary / kFolderName, temporary);
}

std::filesystem::path AudioFileStore::formerDefaultDirectory() {
    return AppPaths::caches() / kFolderName;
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
    const FileDescriptor folder = openFolderNoFollow(directory_);
    struct stat info {};
    return folder.valid() &&
           ::fstatat(folder.get(), audio.filename.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

void AudioFileStore::delete_(const RecordedAudio& audio) {
    if (!isAcceptedFilename(audio.filename)) {
        return;
    }
    const FileDescriptor folder = openFolderNoFollow(directory_);
    if (folder.valid()) {
        removeFolderEntry(folder.get(), audio.filename);
    }
}

std::int64_t AudioFileStore::removeAll() {
    const FileDescriptor folder = openFolderNoFollow(directory_);
    if (!folder.valid()) {
        return 0;
    }
    const auto names = folderEntryNames(folder.get());
    if (!names) {
        return 0;
    }
    std::int64_t removed = 0;
    for (const std::string& name : *names) {
        if (removeFolderEntry(folder.get(), name)) {
            ++removed;
        }
    }
    return removed;
}

std::int64_t AudioFileStore::totalBytes() const {
    const FileDescriptor folder = openFolderNoFollow(directory_);
    if (!folder.valid()) {
        return 0;
    }
    const auto names = folderEntryNames(folder.get());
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
