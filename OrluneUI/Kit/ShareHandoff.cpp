#include "OrluneUI/Kit/ShareHandoff.hpp"

#include "Core/Paths/AppPaths.hpp"
#include "Core/Paths/FolderEntries.hpp"
#include "Core/Paths/PrivateDirectory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace orlune {

std::filesystem::path ShareHandoff::defaultFolder() {
    return AppPaths::temporary() / "Shared";
}

std::optional<std::filesystem::path> ShareHandoff::write(const std::filesystem::path& folder,
                                                         std::string_view name,
                                                         std::string_view bytes,
                                                         std::error_code& error) {
    // Under a shared folder such as /tmp, another user could own the folder above and swap ours.
    if (!ensurePrivateDirectory(folder.parent_path(), error) ||
        !ensurePrivateDirectory(folder, error)) {
        return std::nullopt;
    }
    std::filesystem::path copy = folder / std::string(name);
    if (!writeFileAtomically(copy, bytes, error)) {
        return std::nullopt;
    }
    return copy;
}

void ShareHandoff::remove(const std::filesystem::path& copy) {
    const FileDescriptor folder = openFolderNoFollow(copy.parent_path());
    if (folder.valid()) {
        removeFolderEntry(folder.get(), copy.filename().string());
    }
}

void ShareHandoff::sweep(const std::filesystem::path& folder,
                         std::chrono::system_clock::duration age) {
    const FileDescriptor open = openFolderNoFollow(folder);
    struct stat info {};
    if (!open.valid() || ::fstat(open.get(), &info) != 0 || info.st_uid != ::geteuid()) {
        return;
    }
    const auto now = std::chrono::system_clock::now();
    for (const std::string& name :
         folderEntryNames(open.get()).value_or(std::vector<std::string>{})) {
        struct stat entry {};
        if (::fstatat(open.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        const auto changed =
            std::chrono::system_clock::time_point(std::chrono::seconds(entry.st_mtim.tv_sec) +
                                                  std::chrono::nanoseconds(entry.st_mtim.tv_nsec));
        if (now - changed >= age) {
            removeFolderEntry(open.get(), name);
        }
    }
}

} // namespace orlune
