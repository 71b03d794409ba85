#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace orlune {

// Mixes the hash of `value` into `seed`; records feed their fields in declaration order.
template <class T>
void hashCombine(std::size_t& seed, const T& value) {
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// An absent optional feeds a fixed marker, so absent and present never collide by construction.
template <class T>
void hashCombine(std::size_t& seed, const std::optional<T>& value) {
    if (value) {
        hashCombine(seed, true);
        hashCombine(seed, *value);
    } else {
        hashCombine(seed, false);
    }
}

} // namespace orlune
