#pragma once

#include "Cleanup/ChatCompletions/CleanedPayload.hpp"
#include "Core/Json/Json.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The small answer shape the plain path of the Azure deployment generator reads. "content" is
// a required text: null or a block list fails. Values.

struct AzureChatMessage {
    std::string content;
    static AzureChatMessage fromJson(const Json& json);
    bool operator==(const AzureChatMessage&) const = default;
};

struct AzureChatChoice {
    AzureChatMessage message;
    static AzureChatChoice fromJson(const Json& json);
    bool operator==(const AzureChatChoice&) const = default;
};

struct AzureChatCompletionResponse {
    std::vector<AzureChatChoice> choices;
    static AzureChatCompletionResponse fromJson(const Json& json);
    bool operator==(const AzureChatCompletionResponse&) const = default;
};

// The plain path's answer payload has the structured rewrite's shape.
using AzureCleanedPayload = CleanedPayload;

// The text of a plain Azure answer: the first choice's content read as {"text", "changed"}
// (rawFallback when unchanged, else the trimmed text), or, when the content is prose, that
// prose sanitised with rawFallback as the fallback. Throws
// AzureOpenAIGeneratorError::invalidResponse for malformed JSON, no choices, empty content or
// an empty payload text. Pure.
std::string azureResponseText(std::span<const std::uint8_t> body, std::string_view rawFallback);

} // namespace orlune
