#pragma once

#include <cstdint>
#include <string>

namespace orlune {

// One line of a Moonshine transcript, copied out of the library's memory.
struct MoonshineLine {
    std::uint64_t id = 0;
    std::string text;
    bool isComplete = false;
    // Negative when the library named no speaker.
    std::int32_t speaker = -1;
    bool operator==(const MoonshineLine&) const = default;
};

} // namespace orlune
