#include "Cleanup/Images/ImageAPIResponse.hpp"

#include "Cleanup/Images/ImageAPIError.hpp"
#include "Cleanup/Images/ImageHeaderReader.hpp"
#include "Cleanup/Providers/HTTPStatus.hpp"
#include "Cleanup/Providers/ProviderJson.hpp"
#include "Core/Base/Base64.hpp"
#include "Core/Rules/RuleText.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Graphemes.hpp"

#include <algorithm>
#include <cstring>

namespace orlune {
namespace {

constexpr std::string_view kMask = "\u2022\u2022\u2022";

std::optional<std::string> lenientText(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

bool isFilterCode(const std::optional<std::string>& code) {
    if (!code) {
        return false;
    }
    const std::string lowered = text::lowercased(*code);
    return std::find(ImageAPIResponse::contentFilterCodes.begin(),
                     ImageAPIResponse::contentFilterCodes.end(),
                     lowered) != ImageAPIResponse::contentFilterCodes.end();
}

std::string masking(std::string text, std::string_view key) {
    if (key.empty()) {
        return text;
    }
    for (auto at = text.find(key); at != std::string::npos;
         at = text.find(key, at + kMask.size())) {
        text.replace(at, key.size(), kMask);
    }
    return text;
}

std::optional<std::string> detectedType(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() >= sizeof png && std::memcmp(bytes.data(), png, sizeof png) == 0) {
        return "image/png";
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return "image/jpeg";
    }
    return std::nullopt;
}

} // namespace

ImageAPIResponse::Item ImageAPIResponse::Item::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return {reader.optional<std::string>("b64_json"),
            reader.optional<std::string>("bytesBase64Encoded"),
            reader.optional<std::string>("mimeType"),
            reader.optional<std::string>("raiFilteredReason")};
}

ImageAPIResponse::Feedback ImageAPIResponse::Feedback::fromJson(const Json& json) {
    return {JsonObjectReader(json).optional<std::string>("blockReason")};
}

ImageAPIResponse::ProviderError ImageAPIResponse::ProviderError::fromJson(const Json& json) {
    // Only the object itself is required; each field is read on its own.
    if (!json.is_object()) {
        throw JsonDecodingError("\"error\" is not an object");
    }
    ProviderError error;
    if (const auto code = json.find("code"); code != json.end()) {
        if (code->is_string()) {
            error.code = code->get<std::string>();
        } else if (code->is_number_integer()) {
            error.code = code->is_number_unsigned() ? std::to_string(code->get<std::uint64_t>())
                                                    : std::to_string(code->get<std::int64_t>());
        }
    }
    error.message = lenientText(json, "message");
    if (const auto inner = json.find("innererror"); inner != json.end() && inner->is_object()) {
        if (const auto innerCode = inner->find("code");
            innerCode == inner->end() || innerCode->is_null() || innerCode->is_string()) {
            error.innererror = InnerError{lenientText(*inner, "code")};
        }
    }
    return error;
}

ImageAPIResponse::Envelope ImageAPIResponse::Envelope::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return {reader.optional<std::vector<Item>>("data"),
            reader.optional<std::vector<Item>>("predictions"),
            reader.optional<ProviderError>("error"), reader.optional<std::string>("message"),
            reader.optional<Feedback>("promptFeedback")};
}

GeneratedImage ImageAPIResponse::decodeImage(std::span<const std::uint8_t> body, int status,
                                             ImageProvider provider, std::string_view apiKey,
                                             std::string_view prompt) {
    if (body.size() > maximumBodyBytes) {
        throw ImageAPIError::tooLarge();
    }
    std::optional<Envelope> envelope;
    if (const auto json = parsedJsonAnswer(body)) {
        try {
            envelope = Envelope::fromJson(*json);
        } catch (const JsonDecodingError&) {
        }
    }
    if (envelope && isContentFiltered(*envelope)) {
        throw ImageAPIError::contentFiltered();
    }
    if (!HTTPStatus::isSuccess(status)) {
        std::optional<std::string> detail;
        if (envelope) {
            detail = envelope->error && envelope->error->message ? envelope->error->message
                                                                 : envelope->message;
        }
        throw ImageAPIError::http(status, providerDetail(detail, apiKey, prompt));
    }
    const bool imagen = provider == ImageProvider::googleImagen;
    const std::optional<std::vector<Item>>* items = nullptr;
    if (envelope) {
        items = imagen ? &envelope->predictions : &envelope->data;
    }
    if (items == nullptr || !*items || (*items)->empty()) {
        throw ImageAPIError::badResponse();
    }
    const Item& item = (*items)->front();
    const auto& base64 = imagen ? item.bytesBase64Encoded : item.b64JSON;
    if (!base64 || base64->empty()) {
        throw ImageAPIError::badResponse();
    }
    if (base64->size() > maximumBase64Bytes) {
        throw ImageAPIError::tooLarge();
    }
    auto decoded = base64Decoded(*base64);
    if (!decoded || decoded->empty()) {
        throw ImageAPIError::badResponse();
    }
    if (decoded->size() > maximumImageBytes) {
        throw ImageAPIError::tooLarge();
    }
    const auto type = detectedType(*decoded);
    if (!type || (item.mimeType && *item.mimeType != *type)) {
        throw ImageAPIError::badResponse();
    }
    validateImage(*decoded);
    return GeneratedImage{std::move(*decoded), *type};
}

bool ImageAPIResponse::isContentFiltered(const Envelope& envelope) {
    if (envelope.error) {
        if (isFilterCode(envelope.error->code) ||
            (envelope.error->innererror && isFilterCode(envelope.error->innererror->code))) {
            return true;
        }
    }
    if (envelope.promptFeedback && envelope.promptFeedback->blockReason) {
        return true;
    }
    return envelope.predictions &&
           std::any_of(envelope.predictions->begin(), envelope.predictions->end(),
                       [](const Item& item) { return item.raiFilteredReason.has_value(); });
}

void ImageAPIResponse::validateImage(std::span<const std::uint8_t> bytes) {
    const auto summary = ImageHeaderReader::read(bytes);
    if (!summary || !summary->complete || summary->imageCount != 1 || !summary->pixelSize) {
        throw ImageAPIError::badResponse();
    }
    const auto [width, height] = *summary->pixelSize;
    if (width < 1 || width > maximumSide || height < 1 || height > maximumSide ||
        std::uint64_t{width} * height > maximumPixels) {
        throw ImageAPIError::badResponse();
    }
}

std::optional<std::string>
ImageAPIResponse::providerDetail(const std::optional<std::string>& message, std::string_view apiKey,
                                 std::string_view prompt) {
    if (!message) {
        return std::nullopt;
    }
    // Masked before anything is cut, so that no part of a key can survive at a cut.
    const std::string masked = masking(*message, apiKey);
    const std::string clipped = text::prefixGraphemes(masked, 2000);
    const std::string collapsed =
        masking(RuleText::joined(RuleText::splitAtWhitespace(clipped), " "), apiKey);
    if (collapsed.empty() || echoesPrompt(collapsed, prompt)) {
        return std::nullopt;
    }
    if (text::graphemeCount(collapsed) > 240) {
        return text::prefixGraphemes(collapsed, 239) + "\u2026";
    }
    return collapsed;
}

bool ImageAPIResponse::echoesPrompt(std::string_view message, std::string_view prompt) {
    const auto words = RuleText::splitAtWhitespace(prompt);
    if (words.empty()) {
        return false;
    }
    if (words.size() < 6) {
        return message.find(RuleText::joined(words, " ")) != std::string_view::npos;
    }
    for (std::size_t start = 0; start + 6 <= words.size(); ++start) {
        const std::vector<std::string_view> window(words.begin() + static_cast<long>(start),
                                                   words.begin() + static_cast<long>(start) + 6);
        if (message.find(RuleText::joined(window, " ")) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

} // namespace orlune
