#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"
#include "Core/KeyboardVoice/KeyboardVoicePhase.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceRequest.hpp"

#include <optional>
#include <string>

namespace orlune {

// The state of a keyboard voice session as the host publishes it. JSON keys are the field names;
// the six optional ones are left out when absent. Dates are seconds since 2001-01-01.
struct KeyboardVoiceSnapshot {
    Uuid sessionID;
    // When the host last refreshed the snapshot.
    Date heartbeatAt;
    // When the session lapses.
    Date expiresAt;
    KeyboardVoicePhase phase = KeyboardVoicePhase::ready;
    bool acceptingCommands = false;
    // Shown by the keyboard: how the speech is processed.
    std::string processingDisclosure;
    // The request being served or last served.
    std::optional<KeyboardVoiceRequest> request;
    // The input level while capturing, 0 to 1.
    std::optional<float> audioLevel;
    // Progress, or why the request failed.
    std::optional<std::string> message;
    // The finished text, when it is not delivered through the clipboard.
    std::optional<std::string> result;
    std::optional<Date> resultExpiresAt;
    // The result was an image the host copied to the clipboard.
    std::optional<bool> copiedImage;

    bool operator==(const KeyboardVoiceSnapshot&) const = default;

    Json toJson() const;
    static KeyboardVoiceSnapshot fromJson(const Json& json);
};

} // namespace orlune
