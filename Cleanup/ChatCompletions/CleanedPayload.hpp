#pragma once

#include "Cleanup/Providers/PolishingProvider.hpp"
#include "Core/Json/Json.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orlune {

// The structured rewrite every polishing answer carries: {"text": …, "changed": …}, both
// required. `changed` false means the input needed no change. A value.
struct CleanedPayload {
    std::string text;
    bool changed = false;
    // Throws JsonDecodingError.
    static CleanedPayload fromJson(const Json& json);
    bool operator==(const CleanedPayload&) const = default;
};

// The polished text of a structured answer body: the provider's answer text (Anthropic's format
// for anthropic, the OpenAI-compatible one for every other provider), one enclosing code fence
// stripped, read as a CleanedPayload; `rawFallback` unchanged when it reports no change, else
// its trimmed text. Throws PolishingAPIError::invalidResponse naming the provider ("… returned
// an empty polish.", "… returned malformed JSON.") or the answer format's own texts. Pure.
std::string cleanedResponseText(std::span<const std::uint8_t> body, PolishingProvider provider,
                                std::string_view rawFallback);

} // namespace orlune
