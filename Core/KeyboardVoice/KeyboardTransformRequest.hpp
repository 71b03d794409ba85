#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceDelivery.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceRequest.hpp"
#include "Core/Transforms/TextTransform.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace orlune {

// One reshape of a text the keyboard holds. JSON keys "id", "targetDocumentID", "transform",
// "source" and "delivery" (left out when absent).
struct KeyboardTransformRequest {
    // The largest source, in UTF-8 bytes, that a valid request may carry.
    static constexpr std::size_t maximumSourceBytes = 100000;

    Uuid id;
    Uuid targetDocumentID;
    TextTransform transform;
    std::string source;
    std::optional<KeyboardVoiceDelivery> delivery;

    bool operator==(const KeyboardTransformRequest&) const = default;

    // The transform is valid, the source has at most maximumSourceBytes (counted before
    // trimming) and is not blank.
    bool isValid() const;
    // The request as the host keeps it while it serves the reshape.
    KeyboardVoiceRequest voiceRequest() const { return {id, targetDocumentID, delivery}; }

    Json toJson() const;
    static KeyboardTransformRequest fromJson(const Json& json);
};

} // namespace orlune
