#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"

#include "Core/Json/JsonObject.hpp"
#include "Core/Net/OnlineEndpoint.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Trimming.hpp"

#include <cmath>
#include <utility>

namespace orlune {

OnlineTranscriptionConfiguration::OnlineTranscriptionConfiguration(
    OnlineTranscriptionProvider provider_, std::string endpoint_,
    std::optional<std::string> deployment_, std::optional<std::string> apiVersion_,
    double timeoutSeconds_)
    : provider(provider_)
    , endpoint(std::move(endpoint_))
    , deployment(deployment_ ? std::move(*deployment_) : std::string(defaultDeployment(provider_)))
    , apiVersion(apiVersion_ ? std::move(*apiVersion_) : std::string(defaultAPIVersion(provider_)))
    , timeoutSeconds(timeoutSeconds_) {}

std::optional<URL> OnlineTranscriptionConfiguration::resolvedEndpoint() const {
    const bool openAI = provider == OnlineTranscriptionProvider::openAICompatible;
    const std::string_view text =
        endpoint.empty() && openAI ? defaultEndpoint(provider) : std::string_view(endpoint);
    return OnlineEndpoint::validateEndpoint(text, openAI);
}

std::optional<std::string> OnlineTranscriptionConfiguration::credentialAccountName() const {
    const auto resolved = resolvedEndpoint();
    if (!resolved) {
        return std::nullopt;
    }
    const auto origin = OnlineEndpoint::origin(*resolved);
    if (!origin) {
        return std::nullopt;
    }
    return "orlune.transcription." + std::string(rawValue(provider)) + "." + *origin;
}

std::optional<std::string> OnlineTranscriptionConfiguration::validationMessage() const {
    if (!OnlineEndpoint::mayBeStored(endpoint)) {
        return std::string(OnlineEndpoint::kNotStoredMessage);
    }
    const auto resolved = resolvedEndpoint();
    if (!resolved) {
        return "Enter a valid transcription API endpoint.";
    }
    if (provider == OnlineTranscriptionProvider::azureMAI) {
        const std::string host = text::lowercased(resolved->components().host.value_or(""));
        if (host.ends_with(kAzureOpenAIHostSuffix)) {
            return "MAI needs your Azure AI Services speech endpoint (" +
                   std::string(kAzureAIServicesHostSuffix) + "), not the Azure OpenAI endpoint.";
        }
    }
    if (text::trimmed(deployment).empty()) {
        return "Enter the transcription model name.";
    }
    if (!std::isfinite(timeoutSeconds) || timeoutSeconds < 5 || timeoutSeconds > 600) {
        return "Set a timeout between 5 and 600 seconds.";
    }
    if (provider == OnlineTranscriptionProvider::azureMAI && text::trimmed(apiVersion).empty()) {
        return "Enter the Azure Speech API version.";
    }
    return std::nullopt;
}

Json OnlineTranscriptionConfiguration::toJson() const {
    return JsonObjectWriter()
        .put("provider", provider)
        .put("endpoint", endpoint)
        .put("deployment", deployment)
        .put("apiVersion", apiVersion)
        .put("timeoutSeconds", timeoutSeconds)
        .take();
}

OnlineTranscriptionConfiguration OnlineTranscriptionConfiguration::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return {reader.required<OnlineTranscriptionProvider>("provider"),
            reader.required<std::string>("endpoint"), reader.required<std::string>("deployment"),
            reader.required<std::string>("apiVersion"), reader.required<double>("timeoutSeconds")};
}

} // namespace orlune
