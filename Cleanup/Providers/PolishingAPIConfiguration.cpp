#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"

#include "Cleanup/Providers/AzureOpenAIConfig.hpp"
#include "Cleanup/Providers/EndpointNormalization.hpp"
#include "Core/Base/Sha256.hpp"
#include "Core/Net/OnlineEndpoint.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {
namespace {

std::optional<std::string> baseHost(const PolishingAPIConfiguration& configuration) {
    const auto base = configuration.baseURL();
    if (!base) {
        return std::nullopt;
    }
    return base->components().host;
}

} // namespace

PolishingAPIConfiguration::PolishingAPIConfiguration(PolishingProvider p, std::string_view e,
                                                     std::string_view m, std::string_view v,
                                                     std::optional<double> timeout)
    : provider(p)
    , endpoint(text::trimmed(e))
    , model(text::trimmed(m))
    , apiVersion(text::trimmed(v))
    , timeoutSeconds(timeout.value_or(defaultTimeoutSeconds(p))) {}

std::optional<std::string> PolishingAPIConfiguration::validationMessage() const {
    if (!OnlineEndpoint::mayBeStored(endpoint)) {
        return std::string(OnlineEndpoint::kNotStoredMessage);
    }
    // Written so that NaN fails too.
    if (!(timeoutSeconds >= 5 && timeoutSeconds <= 120)) {
        return "Use a timeout between 5 and 120 seconds.";
    }
    if (endpoint.empty()) {
        if (provider == PolishingProvider::azureOpenAI || provider == PolishingProvider::custom) {
            return "Enter an endpoint.";
        }
        if (provider == PolishingProvider::qwen) {
            return "Enter the full workspace endpoint.";
        }
    }
    const auto base = baseURL();
    if (!base) {
        return "Enter a valid endpoint.";
    }
    if (provider == PolishingProvider::qwen && base->components().path.empty()) {
        return "Enter the full workspace endpoint.";
    }
    if (model.empty()) {
        return "Enter a model name.";
    }
    if (provider == PolishingProvider::azureOpenAI && apiVersion.empty()) {
        return "Enter an API version.";
    }
    if (!requestURL()) {
        return "Enter a valid endpoint.";
    }
    return std::nullopt;
}

std::optional<std::string> PolishingAPIConfiguration::credentialAccount() const {
    const auto origin = endpointOrigin();
    if (!origin) {
        return std::nullopt;
    }
    return "orlune.polishing." + std::string(rawValue(provider)) + "." + sha256Hex(*origin);
}

std::optional<URL> PolishingAPIConfiguration::baseURL() const {
    return EndpointNormalization::normalizedURL(endpoint, provider);
}

std::optional<URL> PolishingAPIConfiguration::requestURL() const {
    const auto base = baseURL();
    if (!base || model.empty()) {
        return std::nullopt;
    }
    if (provider == PolishingProvider::azureOpenAI) {
        if (apiVersion.empty()) {
            return std::nullopt;
        }
        // The key plays no part in the URL; a placeholder satisfies isConfigured.
        return AzureOpenAIConfig(base->string(), "_", model, apiVersion).chatCompletionsURL();
    }
    auto parts = base->components();
    parts.path = EndpointNormalization::joinedRequestPath(
        parts.path, provider == PolishingProvider::anthropic ? "messages" : "chat/completions");
    return URL::parse(parts.string());
}

std::optional<std::string> PolishingAPIConfiguration::endpointOrigin() const {
    const auto base = baseURL();
    if (!base) {
        return std::nullopt;
    }
    // The base URL's scheme and host are lower-case already.
    return OnlineEndpoint::origin(*base);
}

bool PolishingAPIConfiguration::usesLoopbackHost() const {
    const auto host = baseHost(*this);
    return host && EndpointNormalization::isLoopbackHost(*host);
}

bool PolishingAPIConfiguration::usesLocalNetworkHost() const {
    const auto host = baseHost(*this);
    return host && EndpointNormalization::isLocalNetworkHost(*host);
}

} // namespace orlune
