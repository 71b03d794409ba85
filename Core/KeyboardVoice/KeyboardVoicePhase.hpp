#pragma once

#include "Core/Base/RawEnum.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace orlune {

// Where a shared keyboard voice session stands; its raw strings are part of the envelope file.
enum class KeyboardVoicePhase {
    ready,
    recording,
    transcribing,
    polishing,
    completed,
    failed,
    closed
};

template <>
struct EnumTable<KeyboardVoicePhase> {
    static constexpr std::array cases{
        std::pair{KeyboardVoicePhase::ready, std::string_view("ready")},
        std::pair{KeyboardVoicePhase::recording, std::string_view("recording")},
        std::pair{KeyboardVoicePhase::transcribing, std::string_view("transcribing")},
        std::pair{KeyboardVoicePhase::polishing, std::string_view("polishing")},
        std::pair{KeyboardVoicePhase::completed, std::string_view("completed")},
        std::pair{KeyboardVoicePhase::failed, std::string_view("failed")},
        std::pair{KeyboardVoicePhase::closed, std::string_view("closed")}};
};

} // namespace orlune
