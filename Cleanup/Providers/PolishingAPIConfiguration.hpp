#pragma once

#include "Cleanup/Providers/PolishingProvider.hpp"
#include "Core/Net/URL.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// One user configuration of an online polishing provider, without its key. A value; every
// member is pure and never throws; an unusable configuration says why through
// validationMessage().
struct PolishingAPIConfiguration {
    // Shown for an endpoint over plain http, and the failure of a request the transport refused
    // because such an endpoint resolved to a peer outside this machine and the private ranges.
    static constexpr std::string_view insecureConnectionWarning =
        "This connection uses unencrypted HTTP. Use it only on a trusted local network.";

    PolishingProvider provider;
    // Trimmed; empty means the provider's default endpoint.
    std::string endpoint;
    // The model name, or for azureOpenAI the deployment name; trimmed.
    std::string model;
    // Used by azureOpenAI only; trimmed.
    std::string apiVersion;
    // The request time-out in seconds, stored as given (validationMessage reports one outside
    // 5...120).
    double timeoutSeconds;

    // Trims the three texts; without a time-out, the provider's default.
    PolishingAPIConfiguration(PolishingProvider provider, std::string_view endpoint,
                              std::string_view model, std::string_view apiVersion,
                              std::optional<double> timeoutSeconds = std::nullopt);

    // Nothing when usable, else the first problem's text ("Use a timeout between 5 and 120
    // seconds.", "Enter an endpoint.", "Enter the full workspace endpoint.", "Enter a valid
    // endpoint.", "Enter a model name.", "Enter an API version.").
    std::optional<std::string> validationMessage() const;

    // "orlune.polishing." + raw value + "." + SHA-256 hex of endpointOrigin(): the key is scoped
    // to provider and server, not path. Nothing when the endpoint does not normalise.
    std::optional<std::string> credentialAccount() const;

    // The canonical base URL (see EndpointNormalization::normalizedURL), or nothing.
    std::optional<URL> baseURL() const;
    // Where a request goes: base path + "chat/completions", + "messages" for anthropic, or the
    // Azure deployment URL. Nothing without a base URL, a model or (Azure) an API version.
    std::optional<URL> requestURL() const;
    // "scheme://host" plus ":port" when the base URL keeps a port, or nothing.
    std::optional<std::string> endpointOrigin() const;
    // The class of the base URL's host; false without one.
    bool usesLoopbackHost() const;
    bool usesLocalNetworkHost() const;

    bool operator==(const PolishingAPIConfiguration&) const = default;
};

} // namespace orlune
