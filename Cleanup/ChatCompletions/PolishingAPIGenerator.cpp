/*
 * Turns a system and a user text into one cleaned answer from the configured provider. A
 * generation validates first, then either hands everything to AzureOpenAIGenerator or walks the
 * request shapes, building, sending and judging one at a time. Only an unsupported-request
 * rejection from OpenAI leads to the next shape; any other answer or failure ends the generation.
 * The coroutines work on their own copy of the generator, so concurrent generations share the
 * transport but no changing state of this class.
 */
#include "Cleanup/ChatCompletions/PolishingAPIGenerator.hpp"

#include "Cleanup/ChatCompletions/AnthropicRequest.hpp"
#include "Cleanup/ChatCompletions/AzureOpenAIGenerator.hpp"
#include "Cleanup/ChatCompletions/AzureRequestSender.hpp"
#include "Cleanup/ChatCompletions/ChatCompletionRules.hpp"
#include "Cleanup/ChatCompletions/CleanedPayload.hpp"
#include "Cleanup/ChatCompletions/PolishingAPIRequest.hpp"
#include "Cleanup/ChatCompletions/ProviderErrorTexts.hpp"
#include "Cleanup/Providers/AzureOpenAIConfig.hpp"
#include "Cleanup/Providers/HTTPStatus.hpp"
#include "Cleanup/Providers/ProviderJson.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Credentials/APIKeyText.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {
PolishingAPIGenerator::PolishingAPIGenerator(PolishingAPIConfiguration configuration,
                                             std::string_view apiKey,
                                             std::shared_ptr<HTTPTransport> transport,
                                             int maxOutputTokens)
    : configuration_(std::move(configuration))
    , apiKey_(text::trimmed(apiKey))
    , transport_(std::move(transport))
    , maxOutputTokens_(maxOutputTokens) {}

Task<std::string> PolishingAPIGenerator::generate(std::string system, std::string user,
                                                  std::string rawFallback) {
    // Passing *this by value copies the configuration, key and transport pointer into the
    // coroutine, so the returned task may outlive this generator.
    return run(*this, std::move(system), std::move(user), std::move(rawFallback));
}

// Problems are returned and not thrown, which lets a caller ask without a try block; only
// cancellation leaves as an exception. The order matters to the user, since just the first problem
// is reported.
std::optional<PolishingAPIError> PolishingAPIGenerator::validate() const {
    checkCancellation();
    if (auto message = configuration_.validationMessage()) {
        return PolishingAPIError::notConfigured(std::move(*message));
    }
    if (requiresAPIKey(configuration_.provider) && apiKey_.empty()) {
        return PolishingAPIError::notConfigured("Enter an API key.");
    }
    // The constructor has trimmed both ends, so this finds white space in the middle, as in "ab
    // cd". The key is written unchanged into a header value, where a line break is not allowed.
    if (APIKeyText::containsWhitespace(apiKey_)) {
        return PolishingAPIError::notConfigured("Remove spaces and line breaks from the API key.");
    }
    return std::nullopt;
}

URLRequest PolishingAPIGenerator::makeRequest(const OpenAIRequestVariant& variant,
                                              std::string_view system,
                                              std::string_view user) const {
    // Checked here as well because this method is public and can be called without validate().
    const auto url = configuration_.requestURL();
    if (!url) {
        throw PolishingAPIError::notConfigured("Enter a valid endpoint.");
    }
    // Derived from the user text and the configured maximum; the system text plays no part in the
    // budget.
    const int budget = ChatCompletionRules::completionTokenBudget(user, maxOutputTokens_);
    URLRequest request(*url);
    request.httpMethod = "POST";
    request.timeoutInterval = configuration_.timeoutSeconds;
    request.setValue("application/json", "Content-Type");
    applyAuthorization(request);
    // Anthropic has its own body format and ignores the variant, so the token-limit key and
    // reasoning effort chosen there affect only the OpenAI-compatible body below.
    if (configuration_.provider == PolishingProvider::anthropic) {
        request.setValue("2023-06-01", "anthropic-version");
        request.httpBody =
            jsonRequestBody(AnthropicRequest::singleTurn(configuration_.model, std::string(system),
                                                         std::string(user), budget)
                                .toJson());
        return request;
    }
    const PolishingAPIRequest body{configuration_.model,
                                   std::string(system),
                                   std::string(user),
                                   budget,
                                   variant.usesMaxCompletionTokens,
                                   variant.reasoningEffort};
    request.httpBody = jsonRequestBody(body.toJson());
    return request;
}

void PolishingAPIGenerator::applyAuthorization(URLRequest& request) const {
    // A provider that needs no key then gets a request without any authorisation header, not a
    // "Bearer " with nothing after it.
    if (apiKey_.empty()) {
        return;
    }
    if (configuration_.provider == PolishingProvider::anthropic) {
        request.setValue(apiKey_, "x-api-key");
    } else {
        request.setValue("Bearer " + apiKey_, "Authorization");
    }
}

Task<std::string> PolishingAPIGenerator::run(PolishingAPIGenerator self, std::string system,
                                             std::string user, std::string rawFallback) {
    // Runs ahead of the provider branch, so Azure configurations are held to the same checks
    // before anything is sent.
    if (auto problem = self.validate()) {
        throw std::move(*problem);
    }
    const PolishingProvider provider = self.configuration_.provider;
    if (provider == PolishingProvider::azureOpenAI) {
        // Moves self away, which is fine only because this branch returns; the code below still
        // needs self intact.
        co_return co_await generateThroughAzure(std::move(self), std::move(system), std::move(user),
                                                std::move(rawFallback));
    }
    const AzureRequestSender sender{self.transport_, self.retryPolicy_};
    // Shapes are tried in the order of the list, and each is sent with the same retry policy, so a
    // rejected shape does not use up the attempts of the next.
    for (const OpenAIRequestVariant& variant :
         OpenAIRequestVariant::variants(self.configuration_)) {
        checkCancellation();
        URLRequest request = self.makeRequest(variant, system, user);
        AzureRequestSender::Outcome outcome = co_await sender.send(std::move(request));
        // Whatever the last attempt brought, a cancelled caller ends cancelled.
        checkCancellation();
        // No result means that no answer arrived at all, and the failure holds the transport's
        // exception. The mapped error comes back as an exception_ptr because it may be Cancelled
        // or a PolishingAPIError.
        if (!outcome.result) {
            std::rethrow_exception(polishingTransportError(outcome.failure, provider));
        }
        const HTTPTransport::Result& result = *outcome.result;
        // Must come before the status code is read, as the code has meaning only for an HTTP
        // response.
        if (!HTTPStatus::isHTTPResponse(result.response)) {
            throw PolishingAPIError::invalidResponse("No HTTP response from the provider.");
        }
        const int status = result.response.statusCode;
        // Tested before the general status handling, which would otherwise end the generation on
        // the first rejected shape. When the last shape is rejected too, the loop runs out and the
        // error after it is thrown. The same rejection from another provider gets the ordinary
        // status message.
        if (provider == PolishingProvider::openAI &&
            ChatCompletionRules::isUnsupportedRequestRejection(status, result.body)) {
            continue;
        }
        if (HTTPStatus::isSuccess(status)) {
            // The fallback is passed along for an answer that reports no change.
            co_return cleanedResponseText(result.body, provider, rawFallback);
        }
        // Reached by every other unsuccessful status, without trying the remaining shapes; a 401,
        // for example, would not be cured by a different body.
        throw PolishingAPIError::requestFailed(polishingHTTPStatusMessage(status, provider));
    }
    // Only OpenAI moves on to another shape, and only after an unsupported-request rejection.
    throw PolishingAPIError::requestFailed("The model rejected the supported request formats. "
                                           "Check its chat-completions support. (HTTP 400)");
}

// Carries the key, model, output limit, retry policy and time-out of this generator over to the
// Azure client, so both paths obey the same settings. The base URL is used here, not the request
// URL that makeRequest needs.
Task<std::string> PolishingAPIGenerator::generateThroughAzure(PolishingAPIGenerator self,
                                                              std::string system, std::string user,
                                                              std::string rawFallback) {
    const auto base = self.configuration_.baseURL();
    if (!base) {
        throw PolishingAPIError::notConfigured("Enter a valid endpoint.");
    }
    AzureOpenAIGenerator azure(AzureOpenAIConfig(base->string(), self.apiKey_,
                                                 self.configuration_.model,
                                                 self.configuration_.apiVersion),
                               self.transport_, self.maxOutputTokens_, self.retryPolicy_, true,
                               self.configuration_.timeoutSeconds);
    // Awaiting here, instead of returning the inner task, keeps the local azure object alive until
    // its answer has arrived.
    co_return co_await azure.generate(std::move(system), std::move(user), std::move(rawFallback));
}

} // namespace orlune
