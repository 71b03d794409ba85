#pragma once

#include "Core/Base/RawEnum.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace orlune {

// Where the host delivers a finished text. Always optional: no value means the text is published
// in the shared snapshot for the keyboard to claim; `pasteboard` means the host copies it to the
// clipboard itself and the text never enters the shared file.
enum class KeyboardVoiceDelivery { pasteboard };

template <>
struct EnumTable<KeyboardVoiceDelivery> {
    static constexpr std::array cases{
        std::pair{KeyboardVoiceDelivery::pasteboard, std::string_view("pasteboard")}};
};

} // namespace orlune
