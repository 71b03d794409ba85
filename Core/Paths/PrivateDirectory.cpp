#include "Core/Paths/PrivateDirectory.hpp"

#include "Core/Base/FileDescriptor.hpp"
#include "Core/Base/SecureRandom.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::error_code& error) {
    error.clear();
    if (!path.has_filename()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::filesystem::path temporary;
    int opened = -1;
    for (int attempt = 0; attempt < 8 && opened < 0; ++attempt) {
        temporary = folder / ("." + path.filename().string() + ".tmp-" + randomSuffix());
        opened =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (opened < 0 && errno != EEXIST) {
            break;
        }
    }
    FileDescriptor file(opened);
    if (!file.valid()) {
        error = lastError();
        return false;
    }
    const auto discard = [&temporary] { ::unlink(temporary.c_str()); };
    if (!writeAll(file.get(), bytes, error)) {
        discard();
        return false;
    }
    if (::fsync(file.get()) != 0 || !file.close()) {
        error = lastError();
        discard();
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = lastError();
        discard();
        return false;
    }
    // The rename is durable only once the folder's entry is on disk.
    FileDescriptor dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid() || ::fsync(dirFd.get()) != 0) {
        error = lastError();
        return false;
    }
    return true;
}

} // namespace orlune
