#pragma once

#include <cstdint>

namespace orlune {

// Names one deletion of a library model, so that an undo offer that goes away (it timed out,
// the user dismissed it) forgets only the record it offered, never a newer deletion's. Keys of
// one model only grow; keys of two models are unrelated.
struct DeletionKey {
    std::uint64_t value = 0;

    bool operator==(const DeletionKey&) const = default;
};

} // namespace orlune
