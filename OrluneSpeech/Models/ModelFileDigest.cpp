/*
 * Feeds one open file piece by piece into a running hash, so the digest stays that of the file
 * opened even if its name is given to another meanwhile.
 */
#include "OrluneSpeech/Models/ModelFileDigest.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Base/FileDescriptor.hpp"
#include "Core/Base/Sha256.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace orlune {

std::string ModelFileDigest::sha256(const std::filesystem::path& file) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        throw std::filesystem::filesystem_error("cannot open the model file", file,
                                                std::error_code(errno, std::generic_category()));
    }
    Sha256Hasher hasher;
    std::vector<char> piece(kReadBytes);
    for (;;) {
        checkCancellation();
        const ssize_t n = ::read(fd.get(), piece.data(), piece.size());
        if (n < 0) {
            if (errno == EINTR) {
                // A signal interrupted the read before it took any bytes, so the same read is
                // tried again.
                continue;
            }
            throw std::filesystem::filesystem_error(
                "cannot read the model file", file,
                std::error_code(errno, std::generic_category()));
        }
        if (n == 0) {
            break;
        }
        // A read may return fewer bytes than asked for; past n the buffer still holds an earlier
        // piece.
        hasher.update(std::string_view(piece.data(), static_cast<std::size_t>(n)));
    }
    return hasher.finalHex();
}

} // namespace orlune
