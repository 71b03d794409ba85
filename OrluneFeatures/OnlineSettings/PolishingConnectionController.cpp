#include "OrluneFeatures/OnlineSettings/PolishingConnectionController.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Base/Duration.hpp"

namespace orlune {
namespace {

using Result = PolishingAPIConnectionTest::Result;

Task<Result> keyThenTest(PolishingAPIConfiguration configuration,
                         std::shared_ptr<PolishingCredentialVault> vault,
                         std::shared_ptr<HTTPTransport> transport) {
    const std::optional<std::string> key = co_await vault->apiKey(configuration);
    checkCancellation();
    co_return co_await PolishingAPIConnectionTest::run(configuration, key.value_or(""),
                                                       std::move(transport));
}

} // namespace

Task<void> PolishingConnectionController::run(PolishingAPIConfiguration configuration,
                                              std::shared_ptr<PolishingCredentialVault> vault,
                                              std::shared_ptr<HTTPTransport> transport) {
    std::optional<std::string> problem = configuration.validationMessage();
    const Duration limit = Duration::fromSeconds(configuration.timeoutSeconds);
    Task<Result> operation =
        keyThenTest(std::move(configuration), std::move(vault), std::move(transport));
    return fly(weak_from_this(), CancelledCaller::startsTheTest,
               Attempt{std::move(problem), limit, std::move(operation),
                       std::string(couldNotFinishMessage)});
}

} // namespace orlune
