#include "OrluneSpeech/Online/KeptUploadRecordings.hpp"

#include "Core/Paths/FolderEntries.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "OrluneSpeech/Online/OnlineMicrophoneCapture.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace orlune {

std::filesystem::path KeptUploadRecordings::defaultFolder() {
    return OnlineMicrophoneCapture::keptFolder(OnlineMicrophoneCapture::recordingsFolder());
}

KeptUploadRecordings::KeptUploadRecordings(std::filesystem::path folder)
    : folder_(std::move(folder))
    , files_(folder_) {}

std::string KeptUploadRecordings::nameOf(const std::filesystem::path& recording) const {
    const std::string name = recording.filename().string();
    if (!AudioFileStore::isAcceptedFilename(name) ||
        recording.parent_path().lexically_normal() != folder_.lexically_normal()) {
        return {};
    }
    return name;
}

std::filesystem::path KeptUploadRecordings::keep(const std::filesystem::path& take) const {
    const std::string name = take.filename().string();
    if (!AudioFileStore::isAcceptedFilename(name)) {
        throw std::filesystem::filesystem_error("not a recording", take,
                                                std::make_error_code(std::errc::invalid_argument));
    }
    std::error_code error;
    if (!ensurePrivateDirectory(folder_, error)) {
        throw std::filesystem::filesystem_error("cannot keep recordings here", folder_, error);
    }
    const std::filesystem::path kept = folder_ / name;
    std::filesystem::rename(take, kept);
    return kept;
}

bool KeptUploadRecordings::contains(const std::filesystem::path& recording) const {
    const std::string name = nameOf(recording);
    return !name.empty() && files_.fileExists(RecordedAudio{name, Duration()});
}

bool KeptUploadRecordings::remove(const std::filesystem::path& recording) const {
    if (!contains(recording)) {
        return false;
    }
    files_.delete_(RecordedAudio{nameOf(recording), Duration()});
    return !contains(recording);
}

std::vector<KeptUploadRecordings::Entry> KeptUploadRecordings::list() const {
    std::vector<Entry> entries;
    const FileDescriptor folder = openFolderNoFollow(folder_);
    if (!folder.valid()) {
        return entries;
    }
    const auto names = folderEntryNames(folder.get());
    if (!names) {
        return entries;
    }
    for (const std::string& name : *names) {
        struct stat info {};
        if (!AudioFileStore::isAcceptedFilename(name) ||
            ::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        entries.push_back(Entry{folder_ / name, static_cast<std::int64_t>(info.st_mtim.tv_sec),
                                static_cast<std::int64_t>(info.st_size)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.writtenAt != b.writtenAt ? a.writtenAt > b.writtenAt : a.recording < b.recording;
    });
    return entries;
}

std::int64_t KeptUploadRecordings::removeAll() const {
    return files_.removeAll();
}

std::int64_t KeptUploadRecordings::totalBytes() const {
    return files_.totalBytes();
}

std::int64_t
KeptUploadRecordings::removeWrittenBefore(std::filesystem::file_time_type cutoff) const {
    const FileDescriptor folder = openFolderNoFollow(folder_);
    if (!folder.valid()) {
        return 0;
    }
    const auto names = folderEntryNames(folder.get());
    if (!names) {
        return 0;
    }
    const auto cutoffSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::file_clock::to_sys(cutoff).time_since_epoch())
                                   .count();
    std::int64_t removed = 0;
    for (const std::string& name : *names) {
        struct stat info {};
        if (!AudioFileStore::isAcceptedFilename(name) ||
            ::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (info.st_mtim.tv_sec < cutoffSeconds && removeFolderEntry(folder.get(), name)) {
            ++removed;
        }
    }
    return removed;
}

} // namespace orlune
