#pragma once

#include "Core/Json/Json.hpp"
#include "Core/Net/URL.hpp"
#include "Core/Transcription/OnlineTranscriptionProvider.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// Where an online transcription service is and how it is called; the online provider settings
// store one per provider. A value; any thread.
struct OnlineTranscriptionConfiguration {
    // Host suffixes of the two Azure endpoint families.
    static constexpr std::string_view kAzureOpenAIHostSuffix = ".openai.azure.com";
    static constexpr std::string_view kAzureAIServicesHostSuffix = ".cognitiveservices.azure.com";

    OnlineTranscriptionProvider provider = OnlineTranscriptionProvider::openAICompatible;
    // As the user typed it; may be empty.
    std::string endpoint;
    // The model or deployment name sent with each request.
    std::string deployment;
    // Used by Azure MAI; empty for the OpenAI-compatible API.
    std::string apiVersion;
    double timeoutSeconds = 0;

    // An absent deployment or API version takes the provider's default; a given one, even an
    // empty one, is kept as given.
    OnlineTranscriptionConfiguration(OnlineTranscriptionProvider provider, std::string endpoint,
                                     std::optional<std::string> deployment,
                                     std::optional<std::string> apiVersion, double timeoutSeconds);

    // The validated endpoint (an empty OpenAI-compatible endpoint means the OpenAI API); plain
    // HTTP to a local host is allowed for the OpenAI-compatible API only. Nothing when invalid.
    std::optional<URL> resolvedEndpoint() const;

    // "orlune.transcription.<provider>.<origin>": the secure-credential account of the
    // service's key, shared by every configuration of the provider at the same origin. Nothing
    // without a resolved endpoint.
    std::optional<std::string> credentialAccountName() const;

    // The first problem of the configuration, or nothing when it is usable.
    std::optional<std::string> validationMessage() const;

    // {"provider", "endpoint", "deployment", "apiVersion", "timeoutSeconds"}; decoding requires
    // all five and throws JsonDecodingError otherwise.
    Json toJson() const;
    static OnlineTranscriptionConfiguration fromJson(const Json& json);

    bool operator==(const OnlineTranscriptionConfiguration&) const = default;
};

} // namespace orlune
