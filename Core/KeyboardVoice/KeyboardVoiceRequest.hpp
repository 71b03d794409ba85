#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceDelivery.hpp"

#include <optional>

namespace orlune {

// One dictation take that the keyboard asks for. JSON keys "id", "targetDocumentID" and
// "delivery" (left out when absent).
struct KeyboardVoiceRequest {
    Uuid id;
    // The keyboard's identity of the field the result is meant for; the host only carries it.
    Uuid targetDocumentID;
    std::optional<KeyboardVoiceDelivery> delivery;

    bool operator==(const KeyboardVoiceRequest&) const = default;

    Json toJson() const;
    static KeyboardVoiceRequest fromJson(const Json& json);
};

} // namespace orlune
