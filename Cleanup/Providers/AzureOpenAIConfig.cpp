#include "Cleanup/Providers/AzureOpenAIConfig.hpp"

#include "Core/Net/PercentEncoding.hpp"
#include "Core/Net/URLComponents.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

AzureOpenAIConfig::AzureOpenAIConfig(std::string_view endpoint, std::string_view key,
                                     std::string_view deploymentName, std::string_view version)
    : resourceEndpoint(text::trimmed(endpoint))
    , apiKey(text::trimmed(key))
    , deployment(text::trimmed(deploymentName))
    , apiVersion(text::trimmed(version)) {}

bool AzureOpenAIConfig::isConfigured() const {
    return !resourceEndpoint.empty() && !apiKey.empty() && !deployment.empty() &&
           !apiVersion.empty();
}

std::optional<URL> AzureOpenAIConfig::chatCompletionsURL() const {
    if (!isConfigured()) {
        return std::nullopt;
    }
    std::string endpoint = resourceEndpoint;
    while (!endpoint.empty() && endpoint.back() == '/') {
        endpoint.pop_back();
    }
    const std::string lowered = text::lowercased(endpoint);
    if (!lowered.starts_with("http://") && !lowered.starts_with("https://")) {
        endpoint = "https://" + endpoint;
    }
    const std::string textURL = endpoint + "/openai/deployments/" +
                                percentEncodedPathSegment(deployment) + "/chat/completions";
    auto parts = URLComponents::parse(textURL);
    if (!parts) {
        return std::nullopt;
    }
    parts->query = "api-version=" + percentEncodedQueryValue(apiVersion);
    return URL::parse(parts->string());
}

} // namespace orlune
