#include "Cleanup/Images/ImageAPIConfiguration.hpp"

#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"
#include "Core/Base/Sha256.hpp"
#include "Core/Json/JsonObject.hpp"
#include "Core/Net/OnlineEndpoint.hpp"
#include "Core/Net/PercentEncoding.hpp"
#include "Core/Text/Trimming.hpp"

#include <algorithm>

namespace orlune {
namespace {

// An ASCII letter or digit, then ASCII letters, digits, ".", "_" and "-".
bool isValidModelName(std::string_view model) {
    const auto isAlnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    return !model.empty() && isAlnum(model.front()) &&
           std::all_of(model.begin(), model.end(),
                       [&](char c) { return isAlnum(c) || c == '.' || c == '_' || c == '-'; });
}

std::string_view trimmingSlashes(std::string_view s) {
    while (!s.empty() && s.front() == '/') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == '/') {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace

ImageAPIConfiguration::ImageAPIConfiguration(ImageProvider p, std::string_view e,
                                             std::string_view m, std::string_view v, double timeout)
    : provider(p)
    , endpoint(text::trimmed(e))
    , model(text::trimmed(m))
    , apiVersion(text::trimmed(v))
    , timeoutSeconds(timeout) {}

ImageAPIConfiguration::ImageAPIConfiguration(Stored, ImageProvider p, std::string e, std::string m,
                                             std::string v, double timeout)
    : provider(p)
    , endpoint(std::move(e))
    , model(std::move(m))
    , apiVersion(std::move(v))
    , timeoutSeconds(timeout) {}

std::optional<URL> ImageAPIConfiguration::baseURL() const {
    const std::string_view text = endpoint.empty() ? defaultEndpoint(provider) : endpoint;
    if (text.empty()) {
        return std::nullopt;
    }
    // Image endpoints follow exactly the rule of a custom polishing endpoint.
    return PolishingAPIConfiguration(PolishingProvider::custom, text, model, apiVersion, 30.0)
        .baseURL();
}

std::optional<std::string> ImageAPIConfiguration::validationMessage() const {
    if (!OnlineEndpoint::mayBeStored(endpoint)) {
        return std::string(OnlineEndpoint::kNotStoredMessage);
    }
    // Written so that NaN fails too.
    if (!(timeoutSeconds >= 5 && timeoutSeconds <= 120)) {
        return "Use a timeout between 5 and 120 seconds.";
    }
    if (!baseURL()) {
        return "Enter a valid HTTPS endpoint for images.";
    }
    if (!isValidModelName(model)) {
        return "Enter a deployment or model name (letters, numbers, dots, hyphens or "
               "underscores).";
    }
    if (provider == ImageProvider::azureOpenAI && apiVersion.empty()) {
        return "Enter an API version for images.";
    }
    return std::nullopt;
}

std::optional<std::string> ImageAPIConfiguration::credentialAccount() const {
    const auto base = baseURL();
    if (!base) {
        return std::nullopt;
    }
    const auto origin = OnlineEndpoint::origin(*base);
    if (!origin) {
        return std::nullopt;
    }
    return "orlune.images." + std::string(rawValue(provider)) + "." + sha256Hex(*origin);
}

std::optional<URL> ImageAPIConfiguration::requestURL() const {
    if (validationMessage()) {
        return std::nullopt;
    }
    const auto base = baseURL();
    if (!base) {
        return std::nullopt;
    }
    auto parts = base->components();
    std::string route;
    switch (provider) {
    case ImageProvider::azureOpenAI:
        route = "openai/deployments/" + model + "/images/generations";
        parts.query = "api-version=" + percentEncodedQueryValue(apiVersion);
        break;
    case ImageProvider::openAI:
        route = "images/generations";
        break;
    case ImageProvider::googleImagen:
        route = "models/" + model + ":predict";
        break;
    }
    std::string path;
    for (const std::string_view segment : {trimmingSlashes(parts.path), std::string_view(route)}) {
        if (!segment.empty()) {
            path += "/";
            path += segment;
        }
    }
    parts.path = path.empty() ? "/" : path;
    return URL::parse(parts.string());
}

Json ImageAPIConfiguration::toJson() const {
    return JsonObjectWriter()
        .put("provider", provider)
        .put("endpoint", endpoint)
        .put("model", model)
        .put("apiVersion", apiVersion)
        .put("timeoutSeconds", timeoutSeconds)
        .take();
}

ImageAPIConfiguration ImageAPIConfiguration::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return ImageAPIConfiguration(
        Stored{}, reader.required<ImageProvider>("provider"),
        reader.required<std::string>("endpoint"), reader.required<std::string>("model"),
        reader.required<std::string>("apiVersion"), reader.required<double>("timeoutSeconds"));
}

} // namespace orlune
