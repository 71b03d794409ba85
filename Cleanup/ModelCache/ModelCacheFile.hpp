#pragma once

#include <cstdint>
#include <string>

namespace orlune {

// One entry of a model folder as the cache inspection sees it. A plain value.
struct ModelCacheFile {
    // The entry's last path component.
    std::string name;
    // Its size in bytes; 0 when the size could not be read.
    std::int64_t size = 0;

    bool operator==(const ModelCacheFile&) const = default;
};

} // namespace orlune
