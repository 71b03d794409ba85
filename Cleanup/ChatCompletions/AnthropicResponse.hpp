#pragma once

#include "Core/Json/Json.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orlune {

// The records of an Anthropic messages answer, read as strictly as the OpenAI-compatible ones.
// Values.

struct AnthropicResponseBlock {
    std::string type;
    std::optional<std::string> text;
    static AnthropicResponseBlock fromJson(const Json& json);
    bool operator==(const AnthropicResponseBlock&) const = default;
};

struct AnthropicResponseEnvelope {
    std::vector<AnthropicResponseBlock> content;
    std::optional<std::string> stopReason;
    static AnthropicResponseEnvelope fromJson(const Json& json);
    bool operator==(const AnthropicResponseEnvelope&) const = default;
};

// The "text" blocks of an answer body joined with "\n" and trimmed; other kinds (reasoning
// and the like) are skipped. Throws PolishingAPIError::invalidResponse: malformed JSON, an
// unaccepted stop reason, a tool or refusal block, or no text. Pure; any thread.
std::string anthropicResponseText(std::span<const std::uint8_t> body);

} // namespace orlune
