#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Cleanup/Providers/AzureOpenAIConfig.hpp"
#include "Core/Net/RetryPolicy.hpp"
#include "Core/Services/HTTPTransport.hpp"

#include <memory>
#include <string>

namespace orlune {

// The generator of one Azure OpenAI chat deployment, authorised by an "api-key" header. It
// tries the three request shapes of AzureRequestVariant::fallbackOrder, moving on only when the
// deployment refuses one as unsupported, each shape with the sender's retries. An immutable
// value; generations may run at once from any tasks.
class AzureOpenAIGenerator final : public RewriteGenerating {
public:
    // `requiresStructuredResponse`: true reads the answer as the structured rewrite and turns
    // transport failures into the polishing texts (how polishing uses it); false reads the plain
    // Azure answer and passes transport failures on unchanged.
    AzureOpenAIGenerator(AzureOpenAIConfig config, std::shared_ptr<HTTPTransport> transport,
                         int maxOutputTokens, RetryPolicy retryPolicy,
                         bool requiresStructuredResponse, double timeoutSeconds);

    // Throws AzureOpenAIGeneratorError (notConfigured, with one log line naming which of the
    // four settings are present, never their values; requestFailed with the HTTP text;
    // invalidResponse), or on the structured path PolishingAPIError. A cancelled task always
    // ends with Cancelled, never with the outcome its last attempt had.
    Task<std::string> generate(std::string system, std::string user,
                               std::string rawFallback) override;

    const AzureOpenAIConfig& config() const { return config_; }
    int maxOutputTokens() const { return maxOutputTokens_; }
    const RetryPolicy& retryPolicy() const { return retryPolicy_; }
    bool requiresStructuredResponse() const { return requiresStructuredResponse_; }
    double timeoutSeconds() const { return timeoutSeconds_; }

private:
    static Task<std::string> run(AzureOpenAIGenerator self, std::string system, std::string user,
                                 std::string rawFallback);

    AzureOpenAIConfig config_;
    std::shared_ptr<HTTPTransport> transport_;
    int maxOutputTokens_;
    RetryPolicy retryPolicy_;
    bool requiresStructuredResponse_;
    double timeoutSeconds_;
};

} // namespace orlune
