#include "Core/Paths/FolderEntries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>

namespace orlune {

namespace {

// How many folder levels a removal descends: the folders cleared this way are flat or nearly
// so, and the bound keeps the descriptors held (one per level) few.
constexpr std::size_t kMaxRemovalDepth = 64;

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

} // namespace

FileDescriptor openFolderNoFollow(const std::filesystem::path& path) {
    return FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FileDescriptor openFolderAt(int parent, const std::string& name) {
    return FileDescriptor(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<std::vector<std::string>> folderEntryNames(int folder) {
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

// Every step works on descriptors relative to the folder and never follows a link, so a link
// planted anywhere below cannot redirect the removal outside. The walk keeps its own stack of
// levels: a deep tree cannot exhaust the thread's stack.
bool removeFolderEntry(int folder, const std::string& name) {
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
        FileDescriptor fd = openFolderAt(parent, child);
        if (!fd.valid()) {
            return false;
        }
        std::optional<std::vector<std::string>> entries = folderEntryNames(fd.get());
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

} // namespace orlune
