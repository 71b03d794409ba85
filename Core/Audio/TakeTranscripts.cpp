#include "Core/Audio/TakeTranscripts.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/FolderEntries.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "Core/Paths/SmallFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orlune {

namespace {

constexpr std::string_view kSuffix = ".words";

// Writes all of `bytes`; false with errno set on failure.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

TakeTranscripts::TakeTranscripts(std::filesystem::path directory)
    : directory_(std::move(directory)) {}

std::string TakeTranscripts::filename(const Uuid& take) {
    return "." + take.uuidString() + std::string(kSuffix);
}

std::optional<Uuid> TakeTranscripts::takeOf(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(kSuffix)) {
        return std::nullopt;
    }
    const std::string_view id = name.substr(1, name.size() - 1 - kSuffix.size());
    std::optional<Uuid> take = Uuid::parse(id);
    // Only the names this class makes.
    if (!take || take->uuidString() != id) {
        return std::nullopt;
    }
    return take;
}

void TakeTranscripts::keep(const Uuid& take, std::string_view words) {
    std::lock_guard guard(lock_);
    if (last_ && last_->first == take && last_->second == words) {
        return;
    }
    const FileDescriptor folder = openFolderNoFollow(directory_);
    std::error_code error;
    std::optional<TemporaryFile> temporary;
    if (folder.valid()) {
        temporary = createTemporaryFile(folder.get(), filename(take), error);
    } else {
        error = std::error_code(errno, std::generic_category());
    }
    bool written = temporary && writeAll(temporary->file.get(), words);
    if (temporary && !written) {
        error = std::error_code(errno, std::generic_category());
    }
    if (written && ::renameat(folder.get(), temporary->name.c_str(), folder.get(),
                              filename(take).c_str()) != 0) {
        error = std::error_code(errno, std::generic_category());
        written = false;
    }
    if (!written) {
        if (temporary) {
            ::unlinkat(folder.get(), temporary->name.c_str(), 0);
        }
        if (failedTakes_.insert(take).second) {
            OrluneLog::audio().error("The words of a take could not be kept beside its "
                                     "recording: " +
                                     error.message());
        }
        return;
    }
    last_ = std::pair(take, std::string(words));
}

std::optional<std::string> TakeTranscripts::read(const Uuid& take) const {
    const FileDescriptor folder = openFolderNoFollow(directory_);
    if (!folder.valid()) {
        return std::nullopt;
    }
    SmallFile file =
        SmallFile::readAt(folder.get(), filename(take), {.maximumBytes = kMaximumBytes});
    if (!file.ok()) {
        return std::nullopt;
    }
    return std::move(file.bytes);
}

void TakeTranscripts::remove(const Uuid& take) {
    std::lock_guard guard(lock_);
    if (last_ && last_->first == take) {
        last_.reset();
    }
    failedTakes_.erase(take);
    const FileDescriptor folder = openFolderNoFollow(directory_);
    if (folder.valid()) {
        ::unlinkat(folder.get(), filename(take).c_str(), 0);
    }
}

} // namespace orlune
