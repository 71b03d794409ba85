#include "Core/Paths/FolderMove.hpp"

#include "Core/Base/FileDescriptor.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/FolderEntries.hpp"
#include "Core/Paths/PrivateDirectory.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>

namespace orlune {

namespace {

constexpr std::string_view kMovingPrefix = "moving-";

const Logger& log() {
    return OrluneLog::category("persistence");
}

std::string lastErrorText() {
    return std::error_code(errno, std::generic_category()).message();
}

bool regularAt(int folder, const std::string& name, struct stat& info) {
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode);
}

// The temporary files an earlier move left in the new folder.
bool isMoveLeftover(const std::string& name) {
    return name.starts_with("." + std::string(kMovingPrefix)) &&
           name.find(".tmp-") != std::string::npos;
}

bool copyInto(int from, const std::string& name, int to) {
    const FileDescriptor source(
        ::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!source.valid() || ::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    std::error_code error;
    std::optional<TemporaryFile> copy =
        createTemporaryFile(to, std::string(kMovingPrefix) + name, error);
    if (!copy) {
        errno = error.value();
        return false;
    }
    bool ok = true;
    std::array<char, 64 * 1024> buffer{};
    while (ok) {
        const ssize_t count = ::read(source.get(), buffer.data(), buffer.size());
        if (count == 0) {
            break;
        }
        if (count < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < count;) {
            const ssize_t written = ::write(copy->file.get(), buffer.data() + done,
                                            static_cast<std::size_t>(count - done));
            if (written < 0) {
                ok = errno == EINTR;
            } else {
                done += written;
            }
        }
    }
    // The copy is whole on disk before its name says so, and the name before the original
    // goes.
    ok = ok && ::fsync(copy->file.get()) == 0 &&
         ::renameat2(to, copy->name.c_str(), to, name.c_str(), RENAME_NOREPLACE) == 0 &&
         ::fsync(to) == 0;
    if (!ok) {
        const int saved = errno;
        ::unlinkat(to, copy->name.c_str(), 0);
        errno = saved;
    }
    return ok;
}

} // namespace

FolderMove::Outcome FolderMove::moveFiles(const std::filesystem::path& from,
                                          const std::filesystem::path& to) {
    Outcome outcome;
    const FileDescriptor source = openFolderNoFollow(from);
    if (!source.valid()) {
        return outcome;
    }
    const std::optional<std::vector<std::string>> names = folderEntryNames(source.get());
    if (!names) {
        return outcome;
    }
    std::error_code error;
    if (!ensurePrivateDirectory(to, error)) {
        log().error("Files not moved from " + from.string() + " to " + to.string() + ": " +
                    error.message());
        outcome.left = static_cast<int>(names->size());
        return outcome;
    }
    const FileDescriptor target = openFolderNoFollow(to);
    if (!target.valid()) {
        outcome.left = static_cast<int>(names->size());
        return outcome;
    }
    if (const auto present = folderEntryNames(target.get())) {
        for (const std::string& name : *present) {
            if (isMoveLeftover(name)) {
                ::unlinkat(target.get(), name.c_str(), 0);
            }
        }
    }
    for (const std::string& name : *names) {
        struct stat info {};
        if (!regularAt(source.get(), name, info)) {
            continue;
        }
        struct stat there {};
        if (regularAt(target.get(), name, there)) {
            // An earlier move put its copy in place and stopped before the original went.
            if (there.st_size == info.st_size) {
                ::unlinkat(source.get(), name.c_str(), 0);
                ++outcome.moved;
            } else {
                log().error("Not moved, a different file of its name is in " + to.string() + ": " +
                            (from / name).string());
                ++outcome.left;
            }
            continue;
        }
        if (::renameat2(source.get(), name.c_str(), target.get(), name.c_str(), RENAME_NOREPLACE) ==
            0) {
            ++outcome.moved;
            continue;
        }
        if (errno == EXDEV && copyInto(source.get(), name, target.get())) {
            ::unlinkat(source.get(), name.c_str(), 0);
            ++outcome.moved;
            continue;
        }
        log().error("Not moved to " + to.string() + " (" + lastErrorText() +
                    "): " + (from / name).string());
        ++outcome.left;
    }
    ::fsync(target.get());
    if (outcome.left == 0) {
        // Only an empty folder goes; whatever else is in it keeps it.
        ::rmdir(from.c_str());
    }
    return outcome;
}

} // namespace orlune
