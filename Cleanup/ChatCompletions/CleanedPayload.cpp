/*
 * Reads a structured polishing answer down to the final text for whichever provider sent it. The
 * provider picks the envelope reader, the answer text loses its enclosing code fence, and the rest
 * must decode as a CleanedPayload. Unlike the plain Azure reader there is no prose path: text that
 * does not decode is an error.
 */
#include "Cleanup/ChatCompletions/CleanedPayload.hpp"

#include "Cleanup/ChatCompletions/AnthropicResponse.hpp"
#include "Cleanup/ChatCompletions/OpenAIResponse.hpp"
#include "Cleanup/ChatCompletions/PolishingAPIError.hpp"
#include "Cleanup/Providers/ProviderJson.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Trimming.hpp"
#include "Core/Text/Utf16.hpp"

namespace orlune {
namespace {

// The whole text is one fenced block; group 1 is what lies between the fences.
const text::Regex& enclosingFence() {
    // The lazy group with \s* on both sides leaves outer whitespace out of group 1, and the s flag
    // lets the dot cross newlines. A fence tagged json around {"changed":true} yields just that
    // object.
    static const text::Regex pattern("(?is)^`{3,}[a-z0-9_-]*\\s*(.*?)\\s*`{3,}$");
    return pattern;
}

std::string strippingEnclosingFence(const std::string& text) {
    const icu::UnicodeString utf16 = text::toUtf16(text);
    std::optional<text::RegexMatch> match;
    try {
        match = enclosingFence().firstMatch(utf16);
    } catch (const std::runtime_error&) {
        // Beyond the expression engine's limits: left as it is, the text then fails as JSON.
    }
    if (!match || !match->range(1).found()) {
        return text;
    }
    const auto& inner = match->range(1);
    // Match offsets count UTF-16 units, so the slice is cut from utf16; the same numbers would
    // miss in the UTF-8 string once a non-ASCII character came first.
    return text::toUtf8(utf16, inner.start, inner.length);
}

} // namespace

CleanedPayload CleanedPayload::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return {reader.required<std::string>("text"), reader.required<bool>("changed")};
}

std::string cleanedResponseText(std::span<const std::uint8_t> body, PolishingProvider provider,
                                std::string_view rawFallback) {
    const std::string name(displayName(provider));
    const std::string answer = provider == PolishingProvider::anthropic
                                   ? anthropicResponseText(body)
                                   : openAIResponseText(body);
    // The inner trim comes first because the pattern is anchored at both ends, and blank lines
    // before the fence would stop it matching.
    const std::string unfenced = text::trimmed(strippingEnclosingFence(text::trimmed(answer)));
    if (unfenced.empty()) {
        throw PolishingAPIError::invalidResponse(name + " returned an empty polish.");
    }
    std::optional<CleanedPayload> payload;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(unfenced.data());
    if (const auto json = parsedJsonAnswer({bytes, unfenced.size()})) {
        try {
            payload = CleanedPayload::fromJson(*json);
        } catch (const JsonDecodingError&) {
        }
    }
    if (!payload) {
        throw PolishingAPIError::invalidResponse(name + " returned malformed JSON.");
    }
    std::string polished = text::trimmed(payload->text);
    // Comes before the changed test, so a payload with blank text fails even when it reports no
    // change.
    if (polished.empty()) {
        throw PolishingAPIError::invalidResponse(name + " returned an empty polish.");
    }
    if (!payload->changed) {
        return std::string(rawFallback);
    }
    return polished;
}

} // namespace orlune
