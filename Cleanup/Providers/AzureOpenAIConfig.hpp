#pragma once

#include "Core/Net/URL.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// One Azure OpenAI chat deployment: where to send, with which key. A value; its key is a secret
// and is never logged or shown.
struct AzureOpenAIConfig {
    // The resource's base URL, with or without scheme and trailing "/".
    std::string resourceEndpoint;
    // Sent as the "api-key" header.
    std::string apiKey;
    std::string deployment;
    // The value of the "api-version" query item.
    std::string apiVersion;

    // Trims each text of white space and line breaks.
    AzureOpenAIConfig(std::string_view resourceEndpoint, std::string_view apiKey,
                      std::string_view deployment, std::string_view apiVersion);

    // All four texts are non-empty.
    bool isConfigured() const;

    // endpoint + "/openai/deployments/" + the encoded deployment + "/chat/completions" with
    // exactly one query item, "api-version"; https is put in front of an endpoint without
    // scheme. Nothing unless configured or when the text is no URL. Checks no host, scheme or
    // port: polishing configurations have passed their own endpoint rule before.
    std::optional<URL> chatCompletionsURL() const;

    bool operator==(const AzureOpenAIConfig&) const = default;
};

} // namespace orlune
