#include "Core/Paths/PrivateDirectory.hpp"

#include "Core/Base/FileDescriptor.hpp"
#include "Core/Base/SecureRandom.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace orlune {

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

bool makeMissingFolders(const std::filesystem::path& dir, std::error_code& error) {
    std::filesystem::path partial;
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = lastError();
            return false;
        }
    }
    return true;
}

// The checks run on an open descriptor, so the folder checked is the folder narrowed even if
// someone swaps the name meanwhile.
bool checkPrivateOrNarrow(int fd, std::error_code& error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = lastError();
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        error = std::make_error_code(std::errc::operation_not_permitted);
        return false;
    }
    if ((info.st_mode & 077) != 0) {
        if (::fchmod(fd, 0700) != 0) {
            error = lastError();
            return false;
        }
    }
    return true;
}

int openFolderNoFollow(const std::filesystem::path& dir) {
    return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string randomSuffix() {
    unsigned char bytes[8];
    secureRandomBytes(bytes, sizeof bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

bool writeAll(int fd, std::string_view bytes, std::error_code& error) {
    while (!bytes.empty()) {
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = lastError();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool ensurePrivateDirectory(const std::filesystem::path& dir, std::error_code& error) {
    error.clear();
    if (dir.empty()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    if (!makeMissingFolders(dir, error)) {
        return false;
    }
    struct stat link {};
    if (::lstat(dir.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        return false;
    }
    // O_NOFOLLOW also refuses a link swapped in after the check above.
    FileDescriptor fd(openFolderNoFollow(dir));
    if (!fd.valid()) {
        error = lastError();
        return false;
    }
    return checkPrivateOrNarrow(fd.get(), error);
}

bool isPrivateDirectory(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::optional<TemporaryFile> createTemporaryFile(int folder, std::string_view finalName,
                                                 std::error_code& error) {
    error.clear();
    constexpr std::string_view kMarker = ".tmp-";
    constexpr std::size_t kRandomDigits = 16;
    constexpr std::size_t kRoom = NAME_MAX - 1 - kMarker.size() - kRandomDigits;
    std::string_view kept = finalName;
    if (kept.size() > kRoom) {
        kept = kept.substr(0, kRoom);
        // Cut before a UTF-8 continuation byte, never through a character.
        while (!kept.empty() &&
               (static_cast<unsigned char>(finalName[kept.size()]) & 0xC0) == 0x80) {
            kept.remove_suffix(1);
        }
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = "." + std::string(kept) + std::string(kMarker) + randomSuffix();
        FileDescriptor file(::openat(folder, name.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.valid()) {
            return TemporaryFile{std::move(file), std::move(name)};
        }
        if (errno != EEXIST) {
            break;
        }
    }
    error = lastError();
    return std::nullopt;
}

bool isSameFile(int folder, const std::string& name, int file) {
    struct stat named {};
    struct stat opened {};
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(file, &opened) == 0 && S_ISREG(named.st_mode) && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::error_code& error) {
    error.clear();
    if (!path.has_filename()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    const auto folderPath =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // Every step is relative to the folder opened once, so the file renamed into place is the one
    // written, in the folder the write began in.
    const FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        error = lastError();
        return false;
    }
    const std::string name = path.filename().string();
    std::optional<TemporaryFile> temporary = createTemporaryFile(folder.get(), name, error);
    if (!temporary) {
        return false;
    }
    const auto discard = [&] { ::unlinkat(folder.get(), temporary->name.c_str(), 0); };
    if (!writeAll(temporary->file.get(), bytes, error)) {
        discard();
        return false;
    }
    if (::fsync(temporary->file.get()) != 0 || !temporary->file.close()) {
        error = lastError();
        discard();
        return false;
    }
    if (::renameat(folder.get(), temporary->name.c_str(), folder.get(), name.c_str()) != 0) {
        error = lastError();
        discard();
        return false;
    }
    // The rename is durable only once the folder's entry is on disk.
    if (::fsync(folder.get()) != 0) {
        error = lastError();
        return false;
    }
    return true;
}

} // namespace orlune
