#pragma once

#include "Core/Json/Json.hpp"

#include <optional>
#include <string>

namespace orlune {

// One message of an OpenAI-compatible request: {"role": …, "content": …}.
struct OpenAIRequestMessage {
    std::string role;
    std::string content;

    Json toJson() const;
    bool operator==(const OpenAIRequestMessage&) const = default;
};

// The OpenAI-compatible chat-completions body: {"model", "messages": [system, user], and
// exactly one of "max_tokens" / "max_completion_tokens", plus "reasoning_effort" when present}.
// Never "temperature", "stream" or "response_format". A value.
struct PolishingAPIRequest {
    std::string model;
    std::string system;
    std::string user;
    int maxOutputTokens = 0;
    // Selects "max_completion_tokens" over "max_tokens"; not written itself.
    bool usesMaxCompletionTokens = false;
    std::optional<std::string> reasoningEffort;

    Json toJson() const;
    bool operator==(const PolishingAPIRequest&) const = default;
};

} // namespace orlune
