/*
 * Random bytes come from the kernel, and bounded integers are drawn from those bytes by rejection
 * sampling.
 */
#include "Core/Base/SecureRandom.hpp"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace orlune {

void secureRandomBytes(void* out, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(out);
    while (size > 0) {
        const ssize_t n = ::getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR) {
                // An interrupted call wrote nothing, so the same request is repeated.
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        // getrandom may return fewer bytes than asked; the loop requests the rest.
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::uint32_t secureRandomBelow(std::uint32_t bound) {
    // Reject the top partial range so every result is equally likely.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    // For bound 10 the limit is 4294967290, so the top six values are redrawn.
    std::uint32_t v = 0;
    do {
        secureRandomBytes(&v, sizeof v);
    } while (v >= limit);
    return v % bound;
}

} // namespace orlune
