#pragma once

#include "Cleanup/Images/ImageProvider.hpp"
#include "Core/Json/Json.hpp"
#include "Core/Net/URL.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// One setting of an image service, without its key. A value; only decoding throws.
struct ImageAPIConfiguration {
    // The "api-version" the settings start Azure profiles with.
    static constexpr std::string_view defaultAPIVersion = "2025-04-01-preview";

    ImageProvider provider;
    // As typed; empty means the provider's default endpoint.
    std::string endpoint;
    // The OpenAI or Imagen model, or the Azure deployment name.
    std::string model;
    // Azure only.
    std::string apiVersion;
    // Valid from 5 to 120 inclusive.
    double timeoutSeconds;

    // Trims the three texts of white space and line breaks; never validates.
    ImageAPIConfiguration(ImageProvider provider, std::string_view endpoint, std::string_view model,
                          std::string_view apiVersion, double timeoutSeconds);

    // The endpoint normalised under exactly the rules of a custom polishing endpoint (https, or
    // plain http to a local-network host), or nothing.
    std::optional<URL> baseURL() const;
    // Nothing when usable, else the first problem's text ("Use a timeout between 5 and 120
    // seconds.", "Enter a valid HTTPS endpoint for images.", "Enter a deployment or model name
    // (letters, numbers, dots, hyphens or underscores).", "Enter an API version for images.").
    std::optional<std::string> validationMessage() const;
    // "orlune.images." + raw value + "." + SHA-256 hex of the base URL's origin, or nothing
    // without a usable endpoint.
    std::optional<std::string> credentialAccount() const;
    // Where a request goes: Azure "…/openai/deployments/<model>/images/generations?api-version=…",
    // OpenAI "…/images/generations", Imagen "…/models/<model>:predict". Nothing unless valid.
    std::optional<URL> requestURL() const;

    // The stored profile: {"provider", "endpoint", "model", "apiVersion", "timeoutSeconds"}, all
    // required. Reading neither trims nor validates; it throws JsonDecodingError for a missing
    // key, a wrong kind or an unknown provider.
    Json toJson() const;
    static ImageAPIConfiguration fromJson(const Json& json);

    bool operator==(const ImageAPIConfiguration&) const = default;

private:
    struct Stored {};
    ImageAPIConfiguration(Stored, ImageProvider provider, std::string endpoint, std::string model,
                          std::string apiVersion, double timeoutSeconds);
};

} // namespace orlune
