#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orlune {

// Fills `out` from the kernel's secure random source (getrandom). Throws std::system_error
// if the kernel refuses, which never happens on a working system.
void secureRandomBytes(void* out, std::size_t size);

// A uniformly distributed value in [0, bound), without modulo bias. `bound` must be > 0.
std::uint32_t secureRandomBelow(std::uint32_t bound);

} // namespace orlune
