#include "OrluneFeatures/OnlineSettings/CredentialsFile.hpp"

#include "Core/Base/FileDescriptor.hpp"
#include "Core/Text/Utf16.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orlune {

std::optional<std::string> CredentialsFile::read(const std::filesystem::path& path) {
    // O_NONBLOCK: a FIFO picked by mistake must not hang the import.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // One byte past the limit tells a file that is too large from one that fits.
    std::string text(maximumBytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t n = ::read(file.get(), text.data() + filled, text.size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    if (filled > maximumBytes) {
        return std::nullopt;
    }
    text.resize(filled);
    if (!text::isValidUtf8(text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace orlune
