#pragma once

#include "Cleanup/Timing/TimeoutRace.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Duration.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orlune {

// The single-flight part of a connection-test controller: one test at a time, raced against a
// time-out, with its progress and outcome published. reset() makes a running test's outcome
// stale, even when a new test has started since: it is dropped when it arrives. The controller
// derives from it, is made with std::make_shared and hands fly() a weak pointer to itself, so
// the test task holds only values; that task is cancelled when the controller goes or when the
// caller of fly() is cancelled. Main thread only.
template <class TestResult>
class ConnectionTestFlight {
public:
    using Result = TestResult;
    enum class Property { result, isTesting };

    static constexpr std::string_view timedOutMessage =
        "The connection test timed out. Check the server and model.";

    ConnectionTestFlight(const ConnectionTestFlight&) = delete;
    ConnectionTestFlight& operator=(const ConnectionTestFlight&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // None until a test ended; none again after reset() or a cancelled test.
    const std::optional<Result>& result() const { return result_; }
    bool isTesting() const { return isTesting_; }

    // Cancels a running test and clears the state; its late outcome is dropped.
    void reset() {
        ++revision_;
        if (task_) {
            task_->cancel();
            task_.reset();
        }
        setTesting(false);
        setResult(std::nullopt);
    }

protected:
    // What to do when the caller of fly() is already cancelled as it starts.
    enum class CancelledCaller { startsTheTest, skipsTheTest };

    // One test: the configuration's validation message (the test fails with it and nothing
    // runs), its time-out (unclamped) and the test itself, still unstarted.
    struct Attempt {
        std::optional<std::string> problem;
        Duration limit;
        Task<Result> operation;
        // The failure text of a test that threw.
        std::string couldNotFinishMessage;
    };

    ConnectionTestFlight() = default;
    ~ConnectionTestFlight() {
        if (task_) {
            task_->cancel();
        }
    }

    // Returns at once while a test runs (and, when `cancelledCaller` says so, when the caller
    // is already cancelled); else returns when the test ended or was made stale. Never throws.
    static Task<void> fly(std::weak_ptr<ConnectionTestFlight> weak, CancelledCaller cancelledCaller,
                          Attempt attempt);

private:
    // The test task: its outcome goes to `sink`; none when it was cancelled.
    static Task<void> race(CompletionSource<std::optional<Result>> sink, Duration limit,
                           Task<Result> operation, std::string couldNotFinishMessage);

    void setResult(std::optional<Result> result) {
        if (result_ != result) {
            result_ = std::move(result);
            observation_.notify(Property::result);
        }
    }
    void setTesting(bool testing) {
        if (isTesting_ != testing) {
            isTesting_ = testing;
            observation_.notify(Property::isTesting);
        }
    }

    std::optional<Result> result_;
    bool isTesting_ = false;
    int revision_ = 0;
    std::optional<Handle<void>> task_;
    ObservationRegistrar<Property> observation_;
};

template <class TestResult>
Task<void> ConnectionTestFlight<TestResult>::race(CompletionSource<std::optional<Result>> sink,
                                                  Duration limit, Task<Result> operation,
                                                  std::string couldNotFinishMessage) {
    TimeoutRace::Outcome<Result> outcome =
        co_await TimeoutRace::firstOutcome(limit, std::move(operation));
    std::optional<Result> result;
    switch (outcome.kind()) {
    case TimeoutRace::Outcome<Result>::Kind::value:
        result = *outcome.value();
        break;
    case TimeoutRace::Outcome<Result>::Kind::failure:
        result = Result::failed(std::move(couldNotFinishMessage));
        break;
    case TimeoutRace::Outcome<Result>::Kind::timedOut:
        result = Result::failed(std::string(timedOutMessage));
        break;
    case TimeoutRace::Outcome<Result>::Kind::cancelled:
        break;
    }
    sink.resolve(std::move(result));
}

template <class TestResult>
Task<void> ConnectionTestFlight<TestResult>::fly(std::weak_ptr<ConnectionTestFlight> weak,
                                                 CancelledCaller cancelledCaller, Attempt attempt) {
    int generation = 0;
    std::optional<Completion<std::optional<Result>>> outcome;
    {
        const std::shared_ptr<ConnectionTestFlight> self = weak.lock();
        const bool skipped = cancelledCaller == CancelledCaller::skipsTheTest && isCancelled();
        if (!self || self->isTesting_ || skipped) {
            co_return;
        }
        if (attempt.problem) {
            self->setResult(Result::failed(std::move(*attempt.problem)));
            co_return;
        }
        generation = self->revision_;
        self->setTesting(true);
        self->setResult(std::nullopt);
        CompletionSource<std::optional<Result>> sink;
        outcome.emplace(sink.completion());
        self->task_ =
            spawn(currentExecutor(), race(sink, attempt.limit, std::move(attempt.operation),
                                          std::move(attempt.couldNotFinishMessage)));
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
    const std::shared_ptr<ConnectionTestFlight> self = weak.lock();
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
