#pragma once

#include "Core/Base/RawEnum.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace orlune {

// How the hot key drives a recording: press to start and press again to stop, or hold to talk.
enum class RecordingTriggerMode { toggle, hold };

template <>
struct EnumTable<RecordingTriggerMode> {
    static constexpr std::array cases{
        std::pair{RecordingTriggerMode::toggle, std::string_view("toggle")},
        std::pair{RecordingTriggerMode::hold, std::string_view("hold")},
    };
};

// The mode's display title.
constexpr std::string_view title(RecordingTriggerMode mode) {
    switch (mode) {
    case RecordingTriggerMode::toggle:
        return "Toggle (press to start / stop)";
    case RecordingTriggerMode::hold:
        return "Hold to record (push-to-talk)";
    }
    return {};
}

} // namespace orlune
