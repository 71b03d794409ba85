#include "OrluneFeatures/OnlineSettings/PolishingConnectionController.hpp"

#include "Cleanup/Timing/TimeoutRace.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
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

// The test body: its outcome goes to `sink`; none when it was cancelled.
Task<void> testBody(CompletionSource<std::optional<Result>> sink,
                    PolishingAPIConfiguration configuration,
                    std::shared_ptr<PolishingCredentialVault> vault,
                    std::shared_ptr<HTTPTransport> transport) {
    const Duration limit = Duration::fromSeconds(configuration.timeoutSeconds);
    Task<Result> operation = keyThenTest(configuration, std::move(vault), std::move(transport));
    TimeoutRace::Outcome<Result> outcome =
        co_await TimeoutRace::firstOutcome(limit, std::move(operation));
    std::optional<Result> result;
    switch (outcome.kind()) {
    case TimeoutRace::Outcome<Result>::Kind::value:
        result = *outcome.value();
        break;
    case TimeoutRace::Outcome<Result>::Kind::failure:
        result = Result::failed(std::string(PolishingConnectionController::couldNotFinishMessage));
        break;
    case TimeoutRace::Outcome<Result>::Kind::timedOut:
        result = Result::failed(std::string(PolishingConnectionController::timedOutMessage));
        break;
    case TimeoutRace::Outcome<Result>::Kind::cancelled:
        break;
    }
    sink.resolve(std::move(result));
}

} // namespace

PolishingConnectionController::~PolishingConnectionController() {
    if (task_) {
        task_->cancel();
    }
}

void PolishingConnectionController::setResult(std::optional<Result> result) {
    if (result_ != result) {
        result_ = std::move(result);
        observation_.notify(Property::result);
    }
}

void PolishingConnectionController::setTesting(bool testing) {
    if (isTesting_ != testing) {
        isTesting_ = testing;
        observation_.notify(Property::isTesting);
    }
}

Task<void> PolishingConnectionController::run(PolishingAPIConfiguration configuration,
                                              std::shared_ptr<PolishingCredentialVault> vault,
                                              std::shared_ptr<HTTPTransport> transport) {
    return runTest(weak_from_this(), std::move(configuration), std::move(vault),
                   std::move(transport));
}

Task<void> PolishingConnectionController::runTest(std::weak_ptr<PolishingConnectionController> weak,
                                                  PolishingAPIConfiguration configuration,
                                                  std::shared_ptr<PolishingCredentialVault> vault,
                                                  std::shared_ptr<HTTPTransport> transport) {
    int generation = 0;
    std::optional<Completion<std::optional<Result>>> outcome;
    {
        const std::shared_ptr<PolishingConnectionController> self = weak.lock();
        if (!self || self->isTesting_) {
            co_return;
        }
        if (auto problem = configuration.validationMessage()) {
            self->setResult(Result::failed(std::move(*problem)));
            co_return;
        }
        generation = self->revision_;
        self->setTesting(true);
        self->setResult(std::nullopt);
        CompletionSource<std::optional<Result>> sink;
        outcome.emplace(sink.completion());
        self->task_ = spawn(currentExecutor(), testBody(sink, std::move(configuration),
                                                        std::move(vault), std::move(transport)));
    }
    std::optional<Result> value;
    bool callerCancelled = false;
    try {
        value = co_await std::move(*outcome);
    } catch (const Cancelled&) {
        callerCancelled = true;
    } catch (const BrokenCompletion&) {
        // The test task was dropped unfinished (its executor shut down).
    }
    const std::shared_ptr<PolishingConnectionController> self = weak.lock();
    if (!self || self->revision_ != generation) {
        co_return;
    }
    if (callerCancelled && self->task_) {
        // The caller went: its test goes too.
        self->task_->cancel();
    }
    self->task_.reset();
    self->setTesting(false);
    self->setResult(callerCancelled ? std::nullopt : std::move(value));
}

void PolishingConnectionController::reset() {
    ++revision_;
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    setTesting(false);
    setResult(std::nullopt);
}

} // namespace orlune
