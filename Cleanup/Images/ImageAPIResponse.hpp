#pragma once

#include "Cleanup/Images/ImageProvider.hpp"
#include "Core/Json/Json.hpp"
#include "Core/Transforms/GeneratedImage.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// Reading the answers of the image services, and the conditions every returned image meets.
// Pure functions; any thread.
struct ImageAPIResponse {
    ImageAPIResponse() = delete;

    // Larger answer bodies are refused before they are read as JSON (room for the base64 of the
    // largest image plus its envelope).
    static constexpr std::size_t maximumBodyBytes = 16'842'752;
    // Larger base64 texts are refused before they are decoded.
    static constexpr std::size_t maximumBase64Bytes = 16'777'216;
    // Larger images are refused before the image reader sees them.
    static constexpr std::size_t maximumImageBytes = 12'582'912;
    static constexpr std::uint32_t maximumSide = 8192;
    static constexpr std::uint64_t maximumPixels = 16'777'216;

    // Error codes that mean a safety filter blocked the request (compared lower-cased).
    static constexpr std::array<std::string_view, 4> contentFilterCodes{
        "content_policy_violation", "content_filter", "responsibleaipolicyviolation", "safety"};

    // One image of "data" (Azure OpenAI and OpenAI) or "predictions" (Imagen).
    struct Item {
        std::optional<std::string> b64JSON;
        std::optional<std::string> bytesBase64Encoded;
        std::optional<std::string> mimeType;
        std::optional<std::string> raiFilteredReason;
        static Item fromJson(const Json& json);
    };
    struct Feedback {
        std::optional<std::string> blockReason;
        static Feedback fromJson(const Json& json);
    };
    struct InnerError {
        std::optional<std::string> code;
    };
    // Read field by field: a field of the wrong kind counts as absent. "code" may be a text or
    // an integer (taken as its decimal text).
    struct ProviderError {
        std::optional<std::string> code;
        std::optional<std::string> message;
        std::optional<InnerError> innererror;
        static ProviderError fromJson(const Json& json);
    };
    // Strict everywhere but inside "error": a present key of the wrong kind makes the whole
    // answer unreadable (fromJson throws JsonDecodingError).
    struct Envelope {
        std::optional<std::vector<Item>> data;
        std::optional<std::vector<Item>> predictions;
        std::optional<ProviderError> error;
        std::optional<std::string> message;
        std::optional<Feedback> promptFeedback;
        static Envelope fromJson(const Json& json);
    };

    // The one image of an answer: PNG or JPEG by its signature, matching any "mimeType" it
    // declares, vetted by validateImage. Throws ImageAPIError: tooLarge (body, base64 or image
    // over its cap), contentFiltered (whatever the status), badResponse, or http with the
    // provider's cleaned message for a status outside 200...299.
    static GeneratedImage decodeImage(std::span<const std::uint8_t> body, int status,
                                      ImageProvider provider, std::string_view apiKey,
                                      std::string_view prompt);

    // An error code (or inner code) in contentFilterCodes, a block reason in the prompt
    // feedback, or a prediction with a filter reason.
    static bool isContentFiltered(const Envelope& envelope);

    // Throws ImageAPIError::badResponse unless the bytes are one complete PNG or JPEG image of
    // 1...8192 pixels each way and at most 16,777,216 pixels in all; reads headers only.
    static void validateImage(std::span<const std::uint8_t> bytes);

    // The provider's message fit to show: the key masked as "•••" wherever it occurs (any
    // length), the first 2000 characters with white space collapsed, at most 240 characters
    // ("…" after 239). Nothing for no message, an empty one, or one that echoes the prompt.
    static std::optional<std::string> providerDetail(const std::optional<std::string>& message,
                                                     std::string_view apiKey,
                                                     std::string_view prompt);

    // The message contains the prompt's words joined by single spaces (prompts of fewer than six
    // words) or any six consecutive of them. Case-sensitive.
    static bool echoesPrompt(std::string_view message, std::string_view prompt);
};

} // namespace orlune
