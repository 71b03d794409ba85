#pragma once

#include <cstdint>
#include <string>

namespace orlune {

// One source of the sound server. `name` is the device id (stable across restarts); monitor
// sources play back what an output plays and count as output-only devices.
struct AudioSourceInfo {
    std::string name;
    std::uint32_t index = 0;
    std::string description;
    bool isMonitor = false;

    bool operator==(const AudioSourceInfo&) const = default;
};

} // namespace orlune
