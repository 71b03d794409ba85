#pragma once

#include <string_view>

namespace orlune {

// The stages from a key release to the text in the target, each a debug line of the category
// "latency" stamped with the monotonic clock in milliseconds ("at 81234.5 ms: engine
// finished"), the clock every process of the machine shares, so a benchmark can set the lines
// beside its own times. Any thread.
struct LatencyTrace {
    static void mark(std::string_view stage);
};

} // namespace orlune
