/*
 * Decodes a chat-completions answer body and reduces it to one trimmed string or a
 * PolishingAPIError. Decoding nests from the envelope through its choices and messages down to
 * content and tool calls, so a badly shaped field in a later choice fails the whole answer
 * although only the first choice is read. After that openAIResponseText checks the first choice in
 * a fixed order: finish reason, tool calls, refusal, empty text. The first check that fails
 * decides the message the user sees.
 */
#include "Cleanup/ChatCompletions/OpenAIResponse.hpp"

#include "Cleanup/ChatCompletions/ChatCompletionRules.hpp"
#include "Cleanup/ChatCompletions/PolishingAPIError.hpp"
#include "Cleanup/Providers/ProviderJson.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

OpenAIResponseBlock OpenAIResponseBlock::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return {reader.required<std::string>("type"), reader.optional<std::string>("text")};
}

OpenAIResponseContent OpenAIResponseContent::fromJson(const Json& json) {
    if (json.is_string()) {
        return OpenAIResponseContent(json.get<std::string>());
    }
    // Whatever is not a JSON string is decoded as a block list, so a number or a bare object fails
    // inside the list decoder.
    return OpenAIResponseContent(JsonCoder<std::vector<OpenAIResponseBlock>>::decode(json));
}

std::string OpenAIResponseContent::text() const {
    if (const auto* plain = std::get_if<std::string>(&value_)) {
        return *plain;
    }
    std::string out;
    bool first = true;
    // The string alternative has already returned above, so the variant holds the block list here.
    for (const auto& block : std::get<std::vector<OpenAIResponseBlock>>(value_)) {
        const std::string type = text::lowercased(block.type);
        // A block without text is skipped and adds no separator, while an empty text still counts:
        // the texts "a", "" and "b" give "a\n\nb". The flag, rather than a test for an empty
        // result, keeps the separator after a leading empty text.
        if ((type == "text" || type == "output_text") && block.text) {
            out += (first ? "" : "\n") + *block.text;
            first = false;
        }
    }
    return out;
}

bool OpenAIResponseContent::containsNonTextBlock() const {
    const auto* blocks = std::get_if<std::vector<OpenAIResponseBlock>>(&value_);
    // Plain string content has no block types to inspect.
    if (blocks == nullptr) {
        return false;
    }
    for (const auto& block : *blocks) {
        const std::string type = text::lowercased(block.type);
        if (type == "refusal" || type == "tool_use" || type == "tool_call" ||
            type == "function_call") {
            return true;
        }
    }
    return false;
}

OpenAIResponseToolCall OpenAIResponseToolCall::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return {reader.optional<std::string>("id")};
}

OpenAIResponseMessage OpenAIResponseMessage::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return {reader.optional<OpenAIResponseContent>("content"),
            reader.optional<std::string>("refusal"),
            reader.optional<std::vector<OpenAIResponseToolCall>>("tool_calls"),
            reader.optional<OpenAIResponseToolCall>("function_call")};
}

OpenAIResponseChoice OpenAIResponseChoice::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return {reader.optional<std::string>("finish_reason"),
            reader.required<OpenAIResponseMessage>("message")};
}

OpenAIResponseEnvelope OpenAIResponseEnvelope::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return {reader.required<std::vector<OpenAIResponseChoice>>("choices")};
}

std::string openAIResponseText(std::span<const std::uint8_t> body) {
    const auto invalid = [](const char* message) {
        return PolishingAPIError::invalidResponse(message);
    };
    // Stays empty both when the body does not parse and when the JSON has the wrong shape, so the
    // two cases share one message. An exception of another type than JsonDecodingError passes
    // through.
    std::optional<OpenAIResponseEnvelope> envelope;
    if (const auto json = parsedJsonAnswer(body)) {
        try {
            envelope = OpenAIResponseEnvelope::fromJson(*json);
        } catch (const JsonDecodingError&) {
        }
    }
    if (!envelope) {
        throw invalid("The provider returned malformed response JSON.");
    }
    if (envelope->choices.empty()) {
        throw invalid("The provider returned no choices.");
    }
    const OpenAIResponseChoice& choice = envelope->choices.front();
    // Judged before the content, so text that arrives with an unaccepted finish reason is
    // discarded instead of being returned. A missing reason is passed on as an empty optional for
    // the rule to decide.
    if (!ChatCompletionRules::isAcceptedFinishReason(choice.finishReason)) {
        throw invalid("The provider did not finish a usable text response.");
    }
    const OpenAIResponseMessage& message = choice.message;
    // An empty "tool_calls" list counts as no call, but a "function_call" object counts even
    // without an id.
    if ((message.toolCalls && !message.toolCalls->empty()) || message.functionCall ||
        (message.content && message.content->containsNonTextBlock())) {
        throw invalid("The provider tried to call a tool instead of returning text.");
    }
    // A blank "refusal" is ignored, so an answer carrying an empty string there can still succeed.
    if (message.refusal && !text::isBlank(*message.refusal)) {
        throw invalid("The provider refused the request.");
    }
    // Missing content becomes an empty string and so ends in the same error as content made only
    // of white space.
    std::string answer = text::trimmed(message.content ? message.content->text() : std::string());
    if (answer.empty()) {
        throw invalid("The provider returned no text.");
    }
    return answer;
}

} // namespace orlune
