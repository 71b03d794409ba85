#pragma once

#include "Core/Json/Json.hpp"

#include <string>
#include <vector>

namespace orlune {

// One content block of an Anthropic message: {"type": "text", "text": …}.
struct AnthropicRequestContent {
    std::string type;
    std::string text;

    Json toJson() const;
    bool operator==(const AnthropicRequestContent&) const = default;
};

// One Anthropic message: {"role": …, "content": [blocks]}.
struct AnthropicRequestMessage {
    std::string role;
    std::vector<AnthropicRequestContent> content;

    Json toJson() const;
    bool operator==(const AnthropicRequestMessage&) const = default;
};

// The Anthropic messages body: {"model", "system" (top-level text), "messages", "max_tokens"}.
// A value.
struct AnthropicRequest {
    std::string model;
    std::string system;
    std::vector<AnthropicRequestMessage> messages;
    int maxTokens = 0;

    // The one shape the polishing generator sends: a single user message holding `user` as one
    // text block.
    static AnthropicRequest singleTurn(std::string model, std::string system, std::string user,
                                       int maxTokens);

    Json toJson() const;
    bool operator==(const AnthropicRequest&) const = default;
};

} // namespace orlune
