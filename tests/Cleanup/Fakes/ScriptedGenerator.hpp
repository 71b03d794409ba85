#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Errors/LocalizedError.hpp"

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune::testsupport {

// An error with a generic what() and, optionally, an own user-facing description.
class ScriptedError : public std::runtime_error, public LocalizedError {
public:
    explicit ScriptedError(const std::string& what,
                           std::optional<std::string> description = std::nullopt)
        : std::runtime_error(what)
        , description_(std::move(description)) {}
    std::optional<std::string> errorDescription() const override { return description_; }

private:
    std::optional<std::string> description_;
};

// A RewriteGenerating that plays back scripted steps, one per call, and records every call.
// A call beyond the script answers with its raw fallback.
class ScriptedGenerator final : public RewriteGenerating {
public:
    struct Step {
        Duration delay{};
        std::optional<std::string> answer;
        std::optional<std::string> error;
        // Throw this instead of the error when cancelled during the delay.
        std::optional<std::string> errorOnCancel;
    };
    static Step answer(std::string text, Duration delay = {}) {
        return {delay, std::move(text), std::nullopt, std::nullopt};
    }
    static Step fail(std::string message, Duration delay = {}) {
        return {delay, std::nullopt, std::move(message), std::nullopt};
    }
    // Sleeps for a day: only a time-out or a cancellation ends it.
    static Step hang() { return {Duration::seconds(86'400), std::string("late"), {}, {}}; }

    struct Call {
        std::string system;
        std::string user;
        std::string rawFallback;
    };
    struct Record {
        std::vector<Call> calls;
        int cancelled = 0;
        int finished = 0;
    };

    explicit ScriptedGenerator(std::vector<Step> steps = {})
        : steps_(steps.begin(), steps.end()) {}

    Task<std::string> generate(std::string system, std::string user,
                               std::string rawFallback) override {
        record_->calls.push_back({system, user, rawFallback});
        Step step = Step{{}, rawFallback, std::nullopt, std::nullopt};
        if (!steps_.empty()) {
            step = std::move(steps_.front());
            steps_.pop_front();
        }
        return play(record_, std::move(step));
    }

    const Record& record() const { return *record_; }

private:
    static Task<std::string> play(std::shared_ptr<Record> record, Step step) {
        if (step.delay > Duration{}) {
            bool wasCancelled = false;
            try {
                co_await sleepFor(step.delay);
            } catch (const Cancelled&) {
                wasCancelled = true;
                ++record->cancelled;
            }
            if (wasCancelled) {
                if (step.errorOnCancel) {
                    throw ScriptedError(*step.errorOnCancel);
                }
                throw Cancelled();
            }
        }
        ++record->finished;
        if (step.error) {
            throw ScriptedError(*step.error);
        }
        co_return *step.answer;
    }

    std::deque<Step> steps_;
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

} // namespace orlune::testsupport
