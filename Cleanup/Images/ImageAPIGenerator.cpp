#include "Cleanup/Images/ImageAPIGenerator.hpp"

#include "Cleanup/Images/ImageAPIError.hpp"
#include "Cleanup/Images/ImageAPIRequest.hpp"
#include "Cleanup/Images/ImageAPIResponse.hpp"
#include "Cleanup/Providers/HTTPStatus.hpp"
#include "Cleanup/Providers/ProviderJson.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Credentials/APIKeyText.hpp"
#include "Core/Net/URLError.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {
namespace {

// What leaves generate() in place of a failure of the request or of reading its answer.
std::exception_ptr mappedFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Cancelled&) {
        return std::make_exception_ptr(Cancelled());
    } catch (const ImageAPIError&) {
        return failure;
    } catch (const URLError& e) {
        switch (e.code()) {
        case URLError::Code::timedOut:
            return std::make_exception_ptr(ImageAPIError::timedOut());
        case URLError::Code::cancelled:
            return std::make_exception_ptr(Cancelled());
        case URLError::Code::dataLengthExceedsMaximum:
            // The transport's cap cut the body off while it arrived.
            return std::make_exception_ptr(ImageAPIError::tooLarge());
        default:
            return std::make_exception_ptr(ImageAPIError::requestFailed());
        }
    } catch (...) {
        return std::make_exception_ptr(ImageAPIError::requestFailed());
    }
}

} // namespace

ImageAPIGenerator::ImageAPIGenerator(ImageAPIConfiguration configuration, std::string_view apiKey,
                                     std::shared_ptr<HTTPTransport> transport)
    : configuration_(std::move(configuration))
    , apiKey_(text::trimmed(apiKey))
    , transport_(std::move(transport)) {}

Task<GeneratedImage> ImageAPIGenerator::generateImage(std::string prompt) {
    return generate(*this, std::move(prompt), false);
}

Task<GeneratedImage> ImageAPIGenerator::testConnection() {
    return generate(*this, std::string(connectionTestPrompt), true);
}

URLRequest ImageAPIGenerator::makeRequest(std::string_view prompt, bool isConnectionTest) const {
    const auto url = configuration_.requestURL();
    if (!url) {
        throw ImageAPIError::notConfigured("Enter a valid image endpoint and model.");
    }
    URLRequest request(*url);
    request.httpMethod = "POST";
    request.timeoutInterval = configuration_.timeoutSeconds;
    request.setValue("application/json", "Content-Type");
    Json body;
    switch (configuration_.provider) {
    case ImageProvider::azureOpenAI:
    case ImageProvider::openAI: {
        const bool azure = configuration_.provider == ImageProvider::azureOpenAI;
        if (azure) {
            request.setValue(apiKey_, "api-key");
        } else {
            request.setValue("Bearer " + apiKey_, "Authorization");
        }
        OpenAIImageRequest image{std::string(prompt),
                                 azure ? std::nullopt : std::optional(configuration_.model),
                                 1,
                                 isConnectionTest ? "1024x1024" : "1536x1024",
                                 isConnectionTest ? "low" : "medium",
                                 azure ? std::optional<std::string>("png") : std::nullopt};
        body = image.toJson();
        break;
    }
    case ImageProvider::googleImagen: {
        request.setValue(apiKey_, "x-goog-api-key");
        ImagenRequest imagen{{ImagenRequest::Instance{std::string(prompt)}},
                             ImagenRequest::Parameters{1, isConnectionTest ? "1:1" : "4:3"}};
        body = imagen.toJson();
        break;
    }
    }
    request.httpBody = jsonRequestBody(body);
    return request;
}

Task<GeneratedImage> ImageAPIGenerator::generate(ImageAPIGenerator self, std::string prompt,
                                                 bool isConnectionTest) {
    checkCancellation();
    if (auto message = self.configuration_.validationMessage()) {
        throw ImageAPIError::notConfigured(std::move(*message));
    }
    if (self.apiKey_.empty() || APIKeyText::containsWhitespace(self.apiKey_)) {
        throw ImageAPIError::notConfigured(
            "Save a valid image API key in Settings > Polish & Style.");
    }
    if (text::isBlank(prompt)) {
        throw ImageAPIError::notConfigured("Enter text to turn into a diagram.");
    }
    URLRequest request = self.makeRequest(prompt, isConnectionTest);
    std::exception_ptr failure;
    try {
        HTTPTransport::Result result = co_await self.transport_->data(std::move(request));
        checkCancellation();
        if (!HTTPStatus::isHTTPResponse(result.response)) {
            throw ImageAPIError::badResponse();
        }
        co_return ImageAPIResponse::decodeImage(result.body, result.response.statusCode,
                                                self.configuration_.provider, self.apiKey_, prompt);
    } catch (...) {
        failure = std::current_exception();
    }
    std::rethrow_exception(mappedFailure(failure));
}

} // namespace orlune
