#include "OrluneFeatures/OnlineSettings/TranscriptionConnectionController.hpp"

#include "Cleanup/Timing/TimeoutRace.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Base/Duration.hpp"

namespace orlune {
namespace {

using Result = TranscriptionAPIConnectionTest::Result;

Task<std::string> keyOf(std::shared_ptr<TranscriptionCredentialVault> vault,
                        OnlineTranscriptionConfiguration configuration) {
    co_return co_await vault->apiKey(std::move(configuration));
}

// The test body: its outcome goes to `sink`; none when it was cancelled.
Task<void> testBody(CompletionSource<std::optional<Result>> sink,
                    OnlineTranscriptionConfiguration configuration,
                    std::shared_ptr<TranscriptionCredentialVault> vault,
                    std::shared_ptr<HTTPTransport> transport) {
    const Duration limit = Duration::fromSeconds(configuration.timeoutSeconds);
    // Asked whenever the test needs the key; holds the vault, not its owner.
    OnlineAudioTranscriber::Credential credential = [vault, configuration] {
        return keyOf(vault, configuration);
    };
    Task<Result> operation = TranscriptionAPIConnectionTest::run(
        configuration, std::move(credential), std::move(transport));
    TimeoutRace::Outcome<Result> outcome =
        co_await TimeoutRace::firstOutcome(limit, std::move(operation));
    std::optional<Result> result;
    switch (outcome.kind()) {
    case TimeoutRace::Outcome<Result>::Kind::value:
        result = *outcome.value();
        break;
    case TimeoutRace::Outcome<Result>::Kind::failure:
        result = Result::failed(TranscriptionAPIConnectionTest::kCouldNotFinishMessage);
        break;
    case TimeoutRace::Outcome<Result>::Kind::timedOut:
        result = Result::failed(std::string(TranscriptionConnectionController::timedOutMessage));
        break;
    case TimeoutRace::Outcome<Result>::Kind::cancelled:
        break;
    }
    sink.resolve(std::move(result));
}

} // namespace

TranscriptionConnectionController::~TranscriptionConnectionController() {
    if (task_) {
        task_->cancel();
    }
}

void TranscriptionConnectionController::setResult(std::optional<Result> result) {
    if (result_ != result) {
        result_ = std::move(result);
        observation_.notify(Property::result);
    }
}

void TranscriptionConnectionController::setTesting(bool testing) {
    if (isTesting_ != testing) {
        isTesting_ = testing;
        observation_.notify(Property::isTesting);
    }
}

void TranscriptionConnectionController::reset() {
    ++revision_;
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    setTesting(false);
    setResult(std::nullopt);
}

Task<void>
TranscriptionConnectionController::test(OnlineTranscriptionConfiguration configuration,
                                        std::shared_ptr<TranscriptionCredentialVault> vault,
                                        std::shared_ptr<HTTPTransport> transport) {
    return runTest(weak_from_this(), std::move(configuration), std::move(vault),
                   std::move(transport));
}

Task<void>
TranscriptionConnectionController::runTest(std::weak_ptr<TranscriptionConnectionController> weak,
                                           OnlineTranscriptionConfiguration configuration,
                                           std::shared_ptr<TranscriptionCredentialVault> vault,
                                           std::shared_ptr<HTTPTransport> transport) {
    int generation = 0;
    std::optional<Completion<std::optional<Result>>> outcome;
    {
        const std::shared_ptr<TranscriptionConnectionController> self = weak.lock();
        if (!self || self->isTesting_ || isCancelled()) {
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
    const std::shared_ptr<TranscriptionConnectionController> self = weak.lock();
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

} // namespace orlune
