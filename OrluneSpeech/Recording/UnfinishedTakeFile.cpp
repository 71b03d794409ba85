#include "OrluneSpeech/Recording/UnfinishedTakeFile.hpp"

#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Base/FileDescriptor.hpp"
#include "Core/Paths/FolderEntries.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "OrluneSpeech/Audio/AudioFileError.hpp"
#include "OrluneSpeech/Audio/Mpeg4Remux.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace orlune {

namespace {

constexpr std::string_view kMarker = ".tmp-";

} // namespace

std::optional<std::string> UnfinishedTakeFile::takeFilename(std::string_view name) {
    if (!name.starts_with('.')) {
        return std::nullopt;
    }
    const std::size_t marker = name.find(kMarker);
    if (marker == std::string_view::npos) {
        return std::nullopt;
    }
    std::string take(name.substr(1, marker - 1));
    if (!AudioFileStore::isAcceptedFilename(take)) {
        return std::nullopt;
    }
    return take;
}

double UnfinishedTakeFile::complete(const std::filesystem::path& unfinished,
                                    const std::filesystem::path& destination) {
    const std::filesystem::path parent =
        destination.parent_path().empty() ? "." : destination.parent_path();
    const FileDescriptor folder = openFolderNoFollow(parent);
    const FileDescriptor input(
        ::open(unfinished.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!folder.valid() || !input.valid() || ::fstat(input.get(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
        throw AudioFileError("cannot complete " + unfinished.string() + ": " +
                             std::strerror(errno != 0 ? errno : EINVAL));
    }
    const std::string name = destination.filename().string();
    std::error_code error;
    std::optional<TemporaryFile> plain = createTemporaryFile(folder.get(), name, error);
    if (!plain) {
        throw AudioFileError("cannot complete " + unfinished.string() + ": " + error.message());
    }
    double seconds = 0;
    try {
        // Only this tree's writer leaves such files: its AAC encoder's start-up delay.
        seconds = Mpeg4Remux::copy(input.get(), plain->file.get(), name, Mpeg4Remux::kAacPriming);
    } catch (const AudioFileError&) {
        // Not even a header that reads: no audio.
        seconds = 0;
    }
    if (seconds <= 0) {
        ::unlinkat(folder.get(), plain->name.c_str(), 0);
        return 0;
    }
    // Complete on disk before it has its name; and never over a take of that name.
    if (::fsync(plain->file.get()) != 0 ||
        ::renameat2(folder.get(), plain->name.c_str(), folder.get(), name.c_str(),
                    RENAME_NOREPLACE) != 0) {
        const std::string why = std::strerror(errno);
        ::unlinkat(folder.get(), plain->name.c_str(), 0);
        throw AudioFileError("cannot complete " + unfinished.string() + ": " + why);
    }
    ::fsync(folder.get());
    std::filesystem::remove(unfinished, error);
    return seconds;
}

} // namespace orlune
