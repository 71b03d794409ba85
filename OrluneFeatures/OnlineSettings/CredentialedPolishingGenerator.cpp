#include "OrluneFeatures/OnlineSettings/CredentialedPolishingGenerator.hpp"

#include "Cleanup/ChatCompletions/PolishingAPIGenerator.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

CredentialedPolishingGenerator::CredentialedPolishingGenerator(
    PolishingAPIConfiguration configuration, std::shared_ptr<PolishingCredentialVault> vault,
    std::shared_ptr<HTTPTransport> transport, int maxOutputTokens)
    : configuration_(std::move(configuration))
    , vault_(std::move(vault))
    , transport_(std::move(transport))
    , maxOutputTokens_(maxOutputTokens) {}

Task<std::string> CredentialedPolishingGenerator::generate(std::string system, std::string user,
                                                           std::string rawFallback) {
    return run(configuration_, vault_, transport_, maxOutputTokens_, std::move(system),
               std::move(user), std::move(rawFallback));
}

Task<std::string>
CredentialedPolishingGenerator::run(PolishingAPIConfiguration configuration,
                                    std::shared_ptr<PolishingCredentialVault> vault,
                                    std::shared_ptr<HTTPTransport> transport, int maxOutputTokens,
                                    std::string system, std::string user, std::string rawFallback) {
    const std::optional<std::string> key = co_await vault->apiKey(configuration);
    checkCancellation();
    // The client keeps the key for this one request only (the polishing retries are its own).
    const PolishingAPIGenerator client(configuration, text::trimmed(key.value_or("")),
                                       std::move(transport), maxOutputTokens);
    PolishingAPIGenerator request = client;
    co_return co_await request.generate(std::move(system), std::move(user), std::move(rawFallback));
}

} // namespace orlune
