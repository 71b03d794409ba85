/*
 * Extracts the rewritten text from a plain Azure chat answer. JSON is read twice: first the body,
 * decoded through choice and message down to one content string, then that string itself, which
 * may hold a second JSON object. The second read decides between sanitised prose, the raw fallback
 * and the payload's own text.
 */
#include "Cleanup/ChatCompletions/AzureChatCompletionResponse.hpp"

#include "Cleanup/ChatCompletions/AzureOpenAIGeneratorError.hpp"
#include "Cleanup/Providers/ProviderJson.hpp"
#include "Cleanup/Rewrite/RewriteOutputSanitizer.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

AzureChatMessage AzureChatMessage::fromJson(const Json& json) {
    return {JsonObjectReader(json).required<std::string>("content")};
}

AzureChatChoice AzureChatChoice::fromJson(const Json& json) {
    return {JsonObjectReader(json).required<AzureChatMessage>("message")};
}

AzureChatCompletionResponse AzureChatCompletionResponse::fromJson(const Json& json) {
    return {JsonObjectReader(json).required<std::vector<AzureChatChoice>>("choices")};
}

std::string azureResponseText(std::span<const std::uint8_t> body, std::string_view rawFallback) {
    std::optional<AzureChatCompletionResponse> response;
    if (const auto json = parsedJsonAnswer(body)) {
        try {
            response = AzureChatCompletionResponse::fromJson(*json);
        } catch (const JsonDecodingError&) {
        }
    }
    // The decoder does not itself demand an element in choices, and front() on an empty vector is
    // undefined.
    if (!response || response->choices.empty()) {
        throw AzureOpenAIGeneratorError::invalidResponse();
    }
    const std::string& content = response->choices.front().message.content;
    if (content.empty()) {
        throw AzureOpenAIGeneratorError::invalidResponse();
    }
    std::optional<AzureCleanedPayload> payload;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
    if (const auto json = parsedJsonAnswer({bytes, content.size()})) {
        try {
            payload = AzureCleanedPayload::fromJson(*json);
        } catch (const JsonDecodingError&) {
        }
    }
    // JSON of another shape lands here too: {"text":"Hi"} without "changed" fails decoding and
    // goes to the sanitiser as it stands.
    if (!payload) {
        // Prose rather than the structured object.
        return RewriteOutputSanitizer::sanitize(content, rawFallback);
    }
    // Tested before the text, so an unchanged payload may carry an empty text and still yield
    // rawFallback; cleanedResponseText tests in the opposite order.
    if (!payload->changed) {
        return std::string(rawFallback);
    }
    std::string polished = text::trimmed(payload->text);
    if (polished.empty()) {
        throw AzureOpenAIGeneratorError::invalidResponse();
    }
    return polished;
}

} // namespace orlune
