#pragma once

#include "Cleanup/ChatCompletions/OpenAIRequestVariant.hpp"
#include "Cleanup/ChatCompletions/PolishingAPIError.hpp"
#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"
#include "Core/Net/RetryPolicy.hpp"
#include "Core/Net/URLRequest.hpp"
#include "Core/Services/HTTPTransport.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The RewriteGenerating client of every online polishing provider: OpenAI-compatible services
// and local servers, Anthropic, and (through AzureOpenAIGenerator) Azure OpenAI deployments.
// It validates the configuration and key, sends each request shape in turn with the fixed
// polishing retries (3 attempts, 0.3 s doubling to 2 s), and returns the structured answer's
// text. No time limit beyond the request time-out: callers race it against their budgets. An
// immutable value; generations may run at once from any tasks. The key travels only in the
// authorisation header, never in an error text or a log line.
class PolishingAPIGenerator final : public RewriteGenerating {
public:
    // Trims the key of white space and line breaks; an empty key is allowed here and refused by
    // generate() for providers that need one.
    PolishingAPIGenerator(PolishingAPIConfiguration configuration, std::string_view apiKey,
                          std::shared_ptr<HTTPTransport> transport, int maxOutputTokens);

    // The cleaned text, or `rawFallback` when the model reports that nothing needed changing.
    // Throws PolishingAPIError (notConfigured before anything is sent, requestFailed,
    // invalidResponse), for Azure also AzureOpenAIGeneratorError, and Cancelled when the task is
    // cancelled, also when cancellation came during a retry wait.
    Task<std::string> generate(std::string system, std::string user,
                               std::string rawFallback) override;

    // The first problem found before sending: the configuration's validation message, "Enter
    // an API key." for a provider that needs one, "Remove spaces and line breaks from the API
    // key." for white space inside it. Throws Cancelled when the task is cancelled.
    std::optional<PolishingAPIError> validate() const;

    // The request of one shape: POST to the configuration's request URL with its time-out,
    // "Content-Type: application/json", the key as "x-api-key" (anthropic) or "Authorization:
    // Bearer" (every other provider) when there is one, and "anthropic-version" for Anthropic.
    // Throws PolishingAPIError::notConfigured ("Enter a valid endpoint.") without a request URL.
    URLRequest makeRequest(const OpenAIRequestVariant& variant, std::string_view system,
                           std::string_view user) const;

    const PolishingAPIConfiguration& configuration() const { return configuration_; }
    int maxOutputTokens() const { return maxOutputTokens_; }
    const RetryPolicy& retryPolicy() const { return retryPolicy_; }

private:
    static Task<std::string> run(PolishingAPIGenerator self, std::string system, std::string user,
                                 std::string rawFallback);
    static Task<std::string> generateThroughAzure(PolishingAPIGenerator self, std::string system,
                                                  std::string user, std::string rawFallback);
    void applyAuthorization(URLRequest& request) const;

    PolishingAPIConfiguration configuration_;
    std::string apiKey_;
    std::shared_ptr<HTTPTransport> transport_;
    int maxOutputTokens_;
    RetryPolicy retryPolicy_ = RetryPolicy::onlinePolishing();
};

} // namespace orlune
