#pragma once

#include "Core/KeyboardVoice/KeyboardVoicePhase.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceRequest.hpp"

#include <optional>
#include <string>

namespace orlune {

// What the host publishes into the shared snapshot in one step: the arguments of the store's
// publish after the session id, in order.
struct KeyboardVoicePublication {
    KeyboardVoicePhase phase = KeyboardVoicePhase::ready;
    // Must equal the snapshot's request (both absent counts as equal).
    std::optional<KeyboardVoiceRequest> request;
    // Absent clears the snapshot's message.
    std::optional<std::string> message;
    // A text result for the keyboard to claim.
    std::optional<std::string> result;
    // Kept only while recording and accepting commands.
    std::optional<float> audioLevel;
    // An image result was copied to the clipboard.
    bool copiedImage = false;
};

} // namespace orlune
