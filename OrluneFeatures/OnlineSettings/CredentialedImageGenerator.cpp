#include "OrluneFeatures/OnlineSettings/CredentialedImageGenerator.hpp"

#include "Cleanup/Images/ImageAPIError.hpp"
#include "Cleanup/Images/ImageAPIGenerator.hpp"
#include "Cleanup/Timing/TimeoutRace.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Base/Duration.hpp"

#include <variant>

namespace orlune {
namespace {

using Attempt = std::variant<GeneratedImage, ImageAPIError>;

// The image, or the client's own error as a value, so that the race keeps it whole.
Task<Attempt> attempt(ImageAPIConfiguration configuration,
                      std::shared_ptr<ImageCredentialVault> vault,
                      std::shared_ptr<HTTPTransport> transport, std::optional<std::string> prompt) {
    const std::optional<std::string> key = co_await vault->apiKey(configuration);
    try {
        checkCancellation();
        ImageAPIGenerator client(configuration, key.value_or(""), std::move(transport));
        if (prompt) {
            GeneratedImage image = co_await client.generateImage(std::move(*prompt));
            co_return Attempt(std::move(image));
        }
        GeneratedImage image = co_await client.testConnection();
        co_return Attempt(std::move(image));
    } catch (const ImageAPIError& error) {
        co_return Attempt(error);
    }
}

} // namespace

CredentialedImageGenerator::CredentialedImageGenerator(ImageAPIConfiguration configuration,
                                                       std::shared_ptr<ImageCredentialVault> vault,
                                                       std::shared_ptr<HTTPTransport> transport)
    : configuration_(std::move(configuration))
    , vault_(std::move(vault))
    , transport_(std::move(transport)) {}

Task<GeneratedImage> CredentialedImageGenerator::generateImage(std::string prompt) {
    return run(configuration_, vault_, transport_, std::move(prompt));
}

Task<GeneratedImage> CredentialedImageGenerator::testConnection() {
    return run(configuration_, vault_, transport_, std::nullopt);
}

Task<GeneratedImage> CredentialedImageGenerator::run(ImageAPIConfiguration configuration,
                                                     std::shared_ptr<ImageCredentialVault> vault,
                                                     std::shared_ptr<HTTPTransport> transport,
                                                     std::optional<std::string> prompt) {
    const Duration deadline = Duration::fromSeconds(configuration.timeoutSeconds);
    Task<Attempt> operation =
        attempt(configuration, std::move(vault), std::move(transport), std::move(prompt));
    TimeoutRace::Outcome<Attempt> outcome =
        co_await TimeoutRace::firstOutcome(deadline, std::move(operation));
    switch (outcome.kind()) {
    case TimeoutRace::Outcome<Attempt>::Kind::value:
        if (auto* image = std::get_if<GeneratedImage>(&*outcome.value())) {
            co_return std::move(*image);
        }
        throw std::get<ImageAPIError>(*outcome.value());
    case TimeoutRace::Outcome<Attempt>::Kind::failure:
        throw ImageAPIError::requestFailed();
    case TimeoutRace::Outcome<Attempt>::Kind::timedOut:
        throw ImageAPIError::timedOut();
    case TimeoutRace::Outcome<Attempt>::Kind::cancelled:
        break;
    }
    throw Cancelled();
}

} // namespace orlune
