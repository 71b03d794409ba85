/*
 * Runs one rewrite against an Azure deployment, stepping through request shapes until one is
 * accepted. For each shape it builds a body, hands the request to AzureRequestSender, which does
 * its own retries, and then sorts the outcome: cancellation first, then transport failure, then a
 * non-HTTP answer, then the status. Only a refused shape or a body that cannot be built leads to
 * the next one; other failures end the run. A success is read by one of two parsers, chosen by
 * requiresStructuredResponse_.
 */
#include "Cleanup/ChatCompletions/AzureOpenAIGenerator.hpp"

#include "Cleanup/ChatCompletions/AzureChatCompletionResponse.hpp"
#include "Cleanup/ChatCompletions/AzureOpenAIGeneratorError.hpp"
#include "Cleanup/ChatCompletions/AzureRequestSender.hpp"
#include "Cleanup/ChatCompletions/AzureRequestVariant.hpp"
#include "Cleanup/ChatCompletions/ChatCompletionRules.hpp"
#include "Cleanup/ChatCompletions/CleanedPayload.hpp"
#include "Cleanup/ChatCompletions/ProviderErrorTexts.hpp"
#include "Cleanup/Providers/HTTPStatus.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Log/OrluneLog.hpp"

namespace orlune {
namespace {

// Lets the log tell a missing setting from a present one without its content: an empty apiKey
// prints "key:0".
const char* flag(const std::string& setting) {
    return setting.empty() ? "0" : "1";
}

} // namespace

AzureOpenAIGenerator::AzureOpenAIGenerator(AzureOpenAIConfig config,
                                           std::shared_ptr<HTTPTransport> transport,
                                           int maxOutputTokens, RetryPolicy retryPolicy,
                                           bool requiresStructuredResponse, double timeoutSeconds)
    : config_(std::move(config))
    , transport_(std::move(transport))
    , maxOutputTokens_(maxOutputTokens)
    , retryPolicy_(retryPolicy)
    , requiresStructuredResponse_(requiresStructuredResponse)
    , timeoutSeconds_(timeoutSeconds) {}

Task<std::string> AzureOpenAIGenerator::generate(std::string system, std::string user,
                                                 std::string rawFallback) {
    // Passes a copy of the generator into the coroutine, not a pointer to it, so a suspended run
    // keeps its configuration and transport even when the generator is destroyed.
    return run(*this, std::move(system), std::move(user), std::move(rawFallback));
}

Task<std::string> AzureOpenAIGenerator::run(AzureOpenAIGenerator self, std::string system,
                                            std::string user, std::string rawFallback) {
    const auto url = self.config_.chatCompletionsURL();
    if (!url) {
        OrluneLog::cleanup().error(
            std::string("Azure not configured — endpoint:") + flag(self.config_.resourceEndpoint) +
            " key:" + flag(self.config_.apiKey) + " deployment:" + flag(self.config_.deployment) +
            " apiVersion:" + flag(self.config_.apiVersion));
        throw AzureOpenAIGeneratorError::notConfigured();
    }
    const int budget = ChatCompletionRules::completionTokenBudget(user, self.maxOutputTokens_);
    std::string lastFailure = "The deployment rejected every supported request format.";
    const AzureRequestSender sender{self.transport_, self.retryPolicy_};
    for (const AzureRequestVariant& variant : AzureRequestVariant::fallbackOrder()) {
        // Built anew for each variant because the sender takes the request by move.
        URLRequest request(*url);
        try {
            request.httpBody = variant.body(system, user, budget);
        } catch (const std::exception&) {
            // Leaves lastFailure alone, so if no body can be built the preset text is what the
            // caller sees.
            continue;
        }
        request.httpMethod = "POST";
        request.timeoutInterval = self.timeoutSeconds_;
        request.setValue("application/json", "Content-Type");
        request.setValue(self.config_.apiKey, "api-key");

        AzureRequestSender::Outcome outcome = co_await sender.send(std::move(request));
        // Whatever the last attempt brought, a cancelled caller ends cancelled.
        checkCancellation();
        if (!outcome.result) {
            // The sender sets failure whenever result is empty, which matters here because
            // rethrow_exception must not be given a null pointer.
            if (self.requiresStructuredResponse_) {
                std::rethrow_exception(
                    polishingTransportError(outcome.failure, PolishingProvider::azureOpenAI));
            }
            std::rethrow_exception(outcome.failure);
        }
        const HTTPTransport::Result& result = *outcome.result;
        if (!HTTPStatus::isHTTPResponse(result.response)) {
            throw AzureOpenAIGeneratorError::invalidResponse();
        }
        const int status = result.response.statusCode;
        if (!HTTPStatus::isSuccess(status)) {
            std::string message =
                polishingHTTPStatusMessage(status, PolishingProvider::azureOpenAI);
            // A 400 with the code "unsupported_parameter" moves on to the next variant, while a
            // 401, or a 429 left over after the sender's retries, throws at once.
            if (ChatCompletionRules::isUnsupportedRequestRejection(status, result.body)) {
                lastFailure = std::move(message);
                continue;
            }
            throw AzureOpenAIGeneratorError::requestFailed(std::move(message));
        }
        if (self.requiresStructuredResponse_) {
            co_return cleanedResponseText(result.body, PolishingProvider::azureOpenAI, rawFallback);
        }
        co_return azureResponseText(result.body, rawFallback);
    }
    // Reached only once the list is used up; the message is that of the last refused shape.
    throw AzureOpenAIGeneratorError::requestFailed(std::move(lastFailure));
}

} // namespace orlune
