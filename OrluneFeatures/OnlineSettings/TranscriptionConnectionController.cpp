#include "OrluneFeatures/OnlineSettings/TranscriptionConnectionController.hpp"

#include "Core/Base/Duration.hpp"

namespace orlune {
namespace {

Task<std::string> keyOf(std::shared_ptr<TranscriptionCredentialVault> vault,
                        OnlineTranscriptionConfiguration configuration) {
    co_return co_await vault->apiKey(std::move(configuration));
}

} // namespace

Task<void>
TranscriptionConnectionController::test(OnlineTranscriptionConfiguration configuration,
                                        std::shared_ptr<TranscriptionCredentialVault> vault,
                                        std::shared_ptr<HTTPTransport> transport) {
    std::optional<std::string> problem = configuration.validationMessage();
    const Duration limit = Duration::fromSeconds(configuration.timeoutSeconds);
    // Asked whenever the test needs the key; holds the vault, not its owner.
    OnlineAudioTranscriber::Credential credential = [vault, configuration] {
        return keyOf(vault, configuration);
    };
    Task<Result> operation = TranscriptionAPIConnectionTest::run(
        std::move(configuration), std::move(credential), std::move(transport));
    return fly(weak_from_this(), CancelledCaller::skipsTheTest,
               Attempt{std::move(problem), limit, std::move(operation),
                       TranscriptionAPIConnectionTest::kCouldNotFinishMessage});
}

} // namespace orlune
