#pragma once

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Completion.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Errors/ErrorDescription.hpp"

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace orlune {

// Runs an operation against a deadline and reports whichever comes first: its value, its
// failure, the deadline or the caller's cancellation. The caller resumes at once on the
// deadline or on cancellation; the operation is then cancelled and left to end on its own.
struct TimeoutRace {
    TimeoutRace() = delete;

    // The first of the four events of one race.
    template <class T>
    class Outcome {
    public:
        enum class Kind { value, failure, timedOut, cancelled };

        static Outcome makeValue(T value) { return Outcome(Kind::value, std::move(value), {}); }
        static Outcome makeFailure(std::string message) {
            return Outcome(Kind::failure, std::nullopt, std::move(message));
        }
        static Outcome timedOut() { return Outcome(Kind::timedOut, std::nullopt, {}); }
        static Outcome cancelled() { return Outcome(Kind::cancelled, std::nullopt, {}); }

        Kind kind() const { return kind_; }
        bool isValue() const { return kind_ == Kind::value; }
        // The operation's value; present only for `value`.
        const std::optional<T>& value() const { return value_; }
        std::optional<T>& value() { return value_; }
        // The failing error's user-facing description (its own description when it has one,
        // else what()); empty unless `failure`.
        const std::string& failureMessage() const { return message_; }

        bool operator==(const Outcome&) const = default;

    private:
        Outcome(Kind kind, std::optional<T> value, std::string message)
            : kind_(kind)
            , value_(std::move(value))
            , message_(std::move(message)) {}
        Kind kind_;
        std::optional<T> value_;
        std::string message_;
    };

    // Never throws. The operation runs in a task of its own on the caller's executor and the
    // deadline is a sleep on that executor's clock (the continuous clock, which counts time the
    // machine spends suspended; the virtual clock under ManualExecutor). A caller cancelled
    // before any other outcome was recorded always gets `cancelled`, also when the operation
    // reacted to that cancellation with an error of its own.
    template <class T>
    static Task<Outcome<T>> firstOutcome(Duration timeout, Task<T> operation);

    // firstOutcome for a text operation, keeping only a value.
    static Task<std::optional<std::string>> firstResult(Duration timeout,
                                                        Task<std::string> operation);

private:
    template <class T>
    static Task<void> runTimer(CompletionSource<Outcome<T>> race, Duration timeout) {
        try {
            co_await sleepFor(timeout);
        } catch (const Cancelled&) {
            co_return;
        }
        race.resolve(Outcome<T>::timedOut());
    }

    template <class T>
    static Task<void> runOperation(CompletionSource<Outcome<T>> race, Task<T> operation,
                                   Handle<void> timer) {
        std::optional<Outcome<T>> outcome;
        try {
            outcome.emplace(Outcome<T>::makeValue(co_await std::move(operation)));
        } catch (...) {
            // The text the user is shown: an error's own description wins over its what().
            outcome.emplace(
                Outcome<T>::makeFailure(userFacingDescription(std::current_exception())));
        }
        race.resolve(std::move(*outcome));
        timer.cancel();
    }
};

template <class T>
Task<TimeoutRace::Outcome<T>> TimeoutRace::firstOutcome(Duration timeout, Task<T> operation) {
    Executor& executor = currentExecutor();
    CompletionSource<Outcome<T>> race;
    Completion<Outcome<T>> first = race.completion();
    const Handle<void> timer = spawn(executor, runTimer<T>(race, timeout));
    const Handle<void> work = spawn(executor, runOperation<T>(race, std::move(operation), timer));
    std::optional<Outcome<T>> outcome;
    try {
        // The caller's cancellation settles the completion synchronously, before the operation
        // can see any cancellation, so it is never mistaken for the operation's own failure.
        outcome.emplace(co_await std::move(first));
    } catch (const Cancelled&) {
        outcome.emplace(Outcome<T>::cancelled());
    }
    if (!outcome->isValue()) {
        work.cancel();
        timer.cancel();
    }
    co_return std::move(*outcome);
}

} // namespace orlune
