/*
 * Reads the bytes of an Anthropic answer and yields its text or throws a PolishingAPIError. The
 * body is parsed to JSON, decoded into an envelope of blocks, checked for its stop reason, and
 * then its text blocks are joined. Nothing partial is returned: a tool block or an unaccepted stop
 * reason fails the whole answer.
 */
#include "Cleanup/ChatCompletions/AnthropicResponse.hpp"

#include "Cleanup/ChatCompletions/ChatCompletionRules.hpp"
#include "Cleanup/ChatCompletions/PolishingAPIError.hpp"
#include "Cleanup/Providers/ProviderJson.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

AnthropicResponseBlock AnthropicResponseBlock::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return {reader.required<std::string>("type"), reader.optional<std::string>("text")};
}

AnthropicResponseEnvelope AnthropicResponseEnvelope::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return {reader.required<std::vector<AnthropicResponseBlock>>("content"),
            reader.optional<std::string>("stop_reason")};
}

std::string anthropicResponseText(std::span<const std::uint8_t> body) {
    const auto invalid = [](const char* message) {
        return PolishingAPIError::invalidResponse(message);
    };
    std::optional<AnthropicResponseEnvelope> envelope;
    // A body that does not parse and one that parses to the wrong shape both leave the envelope
    // empty, so they end in the same error below.
    if (const auto json = parsedJsonAnswer(body)) {
        try {
            envelope = AnthropicResponseEnvelope::fromJson(*json);
        } catch (const JsonDecodingError&) {
        }
    }
    if (!envelope) {
        throw invalid("Anthropic returned malformed response JSON.");
    }
    if (!ChatCompletionRules::isAcceptedFinishReason(envelope->stopReason)) {
        throw invalid("Anthropic did not finish a usable text response.");
    }
    std::string joined;
    bool first = true;
    for (const auto& block : envelope->content) {
        const std::string type = text::lowercased(block.type);
        // Matches by substring, so "tool_use" and "server_tool_use" both fail the answer, even
        // after text blocks were collected.
        if (type.find("tool") != std::string::npos || type == "refusal") {
            throw invalid("Anthropic returned a non-text response.");
        }
        if (type == "text" && block.text) {
            // Blocks "a", "" and "b" give "a\n\nb": an empty text still adds its separator, while
            // a text block without the field adds none.
            joined += (first ? "" : "\n") + *block.text;
            first = false;
        }
    }
    std::string answer = text::trimmed(joined);
    if (answer.empty()) {
        throw invalid("Anthropic returned no text.");
    }
    return answer;
}

} // namespace orlune
