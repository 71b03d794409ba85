#include "Models/Cache/ModelFolder.hpp"

#include "Cleanup/ModelCache/ModelCacheInspector.hpp"
#include "Core/Paths/FolderEntries.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "Core/Paths/SmallFile.hpp"
#include "Models/Cache/ModelCacheError.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace orlune {
namespace {

// The sharded-weights index of a large model stays well below this.
constexpr std::size_t kIndexLimit = 16u * 1024u * 1024u;

std::string reasonOf(int error) {
    return std::generic_category().message(error);
}

// The two folder names below the root: owner and model.
std::pair<std::string, std::string> folderNames(const std::filesystem::path& relative) {
    auto part = relative.begin();
    std::string owner = part->string();
    ++part;
    return {std::move(owner), part->string()};
}

FileDescriptor makeFolderAt(int parent, const std::string& name) {
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        throw ModelCacheError::folderUnusable(reasonOf(errno));
    }
    FileDescriptor fd = openFolderAt(parent, name);
    if (!fd.valid()) {
        throw ModelCacheError::folderUnusable(reasonOf(errno));
    }
    return fd;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written = ::write(fd, bytes.data(), bytes.size());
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

ModelFolder::ModelFolder(std::filesystem::path path, FileDescriptor fd)
    : path_(std::move(path))
    , fd_(std::make_shared<FileDescriptor>(std::move(fd))) {}

bool ModelFolder::isPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '.') {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

std::optional<ModelFolder> ModelFolder::open(const ModelCacheLayout& layout,
                                             std::string_view repoID) {
    const auto relative = ModelCacheLayout::relativeFolder(repoID);
    if (!relative) {
        return std::nullopt;
    }
    const auto [owner, model] = folderNames(*relative);
    // The root itself is resolved as usual; below it, no link is followed.
    const FileDescriptor root(::open(layout.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
        return std::nullopt;
    }
    const FileDescriptor ownerFolder = openFolderAt(root.get(), owner);
    if (!ownerFolder.valid()) {
        return std::nullopt;
    }
    FileDescriptor modelFolder = openFolderAt(ownerFolder.get(), model);
    if (!modelFolder.valid()) {
        return std::nullopt;
    }
    return ModelFolder(layout.root() / *relative, std::move(modelFolder));
}

ModelFolder ModelFolder::create(const ModelCacheLayout& layout, std::string_view repoID) {
    const auto relative = ModelCacheLayout::relativeFolder(repoID);
    if (!relative) {
        throw ModelCacheError::notInCatalogue();
    }
    std::error_code error;
    if (!ensurePrivateDirectory(layout.root(), error)) {
        throw ModelCacheError::folderUnusable(error.message());
    }
    const FileDescriptor root(::open(layout.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
        throw ModelCacheError::folderUnusable(reasonOf(errno));
    }
    const auto [owner, model] = folderNames(*relative);
    const FileDescriptor ownerFolder = makeFolderAt(root.get(), owner);
    FileDescriptor modelFolder = makeFolderAt(ownerFolder.get(), model);
    return ModelFolder(layout.root() / *relative, std::move(modelFolder));
}

bool ModelFolder::remove(const ModelCacheLayout& layout, std::string_view repoID) {
    const auto relative = ModelCacheLayout::relativeFolder(repoID);
    if (!relative) {
        return false;
    }
    const FileDescriptor root(::open(layout.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
        return errno == ENOENT;
    }
    const auto [owner, model] = folderNames(*relative);
    const FileDescriptor ownerFolder = openFolderAt(root.get(), owner);
    if (!ownerFolder.valid()) {
        struct stat info {};
        return ::fstatat(root.get(), owner.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
               errno == ENOENT;
    }
    removeFolderEntry(ownerFolder.get(), model);
    struct stat info {};
    return ::fstatat(ownerFolder.get(), model.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
           errno == ENOENT;
}

std::vector<ModelCacheFile> ModelFolder::entries() const {
    std::vector<ModelCacheFile> files;
    const auto names = folderEntryNames(descriptor());
    if (!names) {
        return files;
    }
    for (const std::string& name : *names) {
        if (name.starts_with('.')) {
            continue;
        }
        struct stat info {};
        std::int64_t size = 0;
        if (::fstatat(descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            size = static_cast<std::int64_t>(info.st_size);
        }
        files.push_back({name, size});
    }
    std::sort(files.begin(), files.end(),
              [](const ModelCacheFile& a, const ModelCacheFile& b) { return a.name < b.name; });
    return files;
}

ModelCacheHealth ModelFolder::health() const {
    const std::string index(ModelCacheInspector::weightIndexFileName);
    return ModelCacheInspector::evaluate(entries(), readFile(index, kIndexLimit));
}

FileDescriptor ModelFolder::openFile(const std::string& name) const {
    // O_NONBLOCK: a FIFO in the folder must not hang a check; it is refused below.
    FileDescriptor file(
        ::openat(descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) {
        return file;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return FileDescriptor();
    }
    return file;
}

std::optional<std::string> ModelFolder::readFile(const std::string& name, std::size_t limit) const {
    SmallFile file = SmallFile::readAt(descriptor(), name, {.maximumBytes = limit});
    if (!file.ok()) {
        return std::nullopt;
    }
    return std::move(file.bytes);
}

void ModelFolder::writeFileAtomically(const std::string& name, std::string_view bytes) const {
    std::error_code error;
    std::optional<TemporaryFile> temporary = createTemporaryFile(descriptor(), name, error);
    if (!temporary) {
        throw ModelCacheError::folderUnusable(error.message());
    }
    const auto fail = [&](int code) {
        ::unlinkat(descriptor(), temporary->name.c_str(), 0);
        throw ModelCacheError::folderUnusable(reasonOf(code));
    };
    if (!writeAll(temporary->file.get(), bytes)) {
        fail(errno);
    }
    if (::fsync(temporary->file.get()) != 0 || !temporary->file.close()) {
        fail(errno);
    }
    if (::renameat(descriptor(), temporary->name.c_str(), descriptor(), name.c_str()) != 0) {
        fail(errno);
    }
    ::fsync(descriptor());
}

} // namespace orlune
