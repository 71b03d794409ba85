#pragma once

#include "Core/Json/Json.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace orlune {

// The records of an OpenAI-compatible chat-completions answer, read strictly: a required key
// must be present and of its kind, an optional one may be missing or null, unknown keys are
// ignored. Each fromJson throws JsonDecodingError. Values.

// One content block: {"type", "text"?}.
struct OpenAIResponseBlock {
    std::string type;
    std::optional<std::string> text;
    static OpenAIResponseBlock fromJson(const Json& json);
    bool operator==(const OpenAIResponseBlock&) const = default;
};

// "content": a text, or a list of blocks.
class OpenAIResponseContent {
public:
    explicit OpenAIResponseContent(std::string text)
        : value_(std::move(text)) {}
    explicit OpenAIResponseContent(std::vector<OpenAIResponseBlock> blocks)
        : value_(std::move(blocks)) {}

    // A JSON string, else a list of blocks; when neither, the list attempt's error.
    static OpenAIResponseContent fromJson(const Json& json);

    // The text, or the texts of the "text" and "output_text" blocks (any letter case) that have
    // one, joined with "\n".
    std::string text() const;
    // A block typed "refusal", "tool_use", "tool_call" or "function_call" (any letter case).
    bool containsNonTextBlock() const;

    bool operator==(const OpenAIResponseContent&) const = default;

private:
    std::variant<std::string, std::vector<OpenAIResponseBlock>> value_;
};

// A tool call; only its presence matters.
struct OpenAIResponseToolCall {
    std::optional<std::string> id;
    static OpenAIResponseToolCall fromJson(const Json& json);
    bool operator==(const OpenAIResponseToolCall&) const = default;
};

struct OpenAIResponseMessage {
    std::optional<OpenAIResponseContent> content;
    std::optional<std::string> refusal;
    std::optional<std::vector<OpenAIResponseToolCall>> toolCalls;
    std::optional<OpenAIResponseToolCall> functionCall;
    static OpenAIResponseMessage fromJson(const Json& json);
    bool operator==(const OpenAIResponseMessage&) const = default;
};

struct OpenAIResponseChoice {
    std::optional<std::string> finishReason;
    OpenAIResponseMessage message;
    static OpenAIResponseChoice fromJson(const Json& json);
    bool operator==(const OpenAIResponseChoice&) const = default;
};

struct OpenAIResponseEnvelope {
    std::vector<OpenAIResponseChoice> choices;
    static OpenAIResponseEnvelope fromJson(const Json& json);
    bool operator==(const OpenAIResponseEnvelope&) const = default;
};

// The trimmed text of the first choice of an answer body. Throws
// PolishingAPIError::invalidResponse: malformed JSON, no choices, an unaccepted finish reason,
// a tool call, a refusal, or no text. Pure; any thread.
std::string openAIResponseText(std::span<const std::uint8_t> body);

} // namespace orlune
