/*
 * Stands in for the take session, its audio report, the reshape engine and the activity presenter
 * with objects the test steers through public fields. The session and the reshape engine can wait
 * on a gate, and they read their outcome only after it opens, so a test can still change the
 * result of a call in progress. What was called is left behind in counters, in the presenter's
 * list, or in a log the session borrows from its owner.
 */
#pragma once

#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Transforms/TransformError.hpp"
#include "OrluneFeatures/KeyboardVoice/AmbientActivityPresenting.hpp"
#include "OrluneFeatures/KeyboardVoice/KeyboardTakeSession.hpp"
#include "OrluneFeatures/Reshape/Transforming.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune::testsupport {

// A take session driven by the test: start() waits until finish() (or cancellation) and then
// returns `dictation`, or throws `failure`.
class ScriptedTakeSession final : public KeyboardTakeSession {
public:
    // The log is borrowed, not owned, so it must outlive the session.
    explicit ScriptedTakeSession(std::vector<std::string>* log)
        : log_(log) {}

    Dictation dictation = [] {
        Dictation d;
        d.rawText = "raw words";
        d.cleanedText = "Clean words.";
        return d;
    }();
    // Takes precedence over dictation: when set, start() throws and lastDictation() stays empty.
    std::exception_ptr failure;
    // When false, start() still returns the dictation but lastDictation() stays empty, as for a
    // take that could not be stored.
    bool savesDictation = true;
    // When true, start() returns as soon as it is called.
    bool endsAtOnce = false;
    // Stays as the test sets it; neither start() nor finish() moves it.
    RecordingPhase currentPhase = RecordingPhase::listening();
    std::string summary;
    int finishCalls = 0;
    int runsBegun = 0;
    std::function<void()> onFinish;

    Task<Dictation> start() override { return run(this); }
    // The hook runs before the gate opens, so it can still set the dictation, the failure or the
    // phase that run() and the caller will see. It also puts take.finish ahead of take.returned in
    // the log, unless endsAtOnce let the take return earlier.
    void finish() override {
        ++finishCalls;
        log_->push_back("take.finish");
        if (onFinish) {
            onFinish();
        }
        gate_.resolve();
    }
    std::optional<Dictation> lastDictation() const override { return saved_; }
    RecordingPhase phase() const override { return currentPhase; }
    std::string cleanupSummary() const override { return summary; }
    void beginTranscriberRun() override { ++runsBegun; }

private:
    // Holds a bare pointer across the wait, so the session must live until the task has ended.
    static Task<Dictation> run(ScriptedTakeSession* self) {
        if (!self->endsAtOnce) {
            co_await self->gate_.completion();
        }
        self->log_->push_back("take.returned");
        if (self->failure) {
            std::rethrow_exception(self->failure);
        }
        if (self->savesDictation) {
            self->saved_ = self->dictation;
        }
        co_return self->dictation;
    }

    std::vector<std::string>* log_;
    CompletionSource<void> gate_;
    std::optional<Dictation> saved_;
};

class FixedAudioReport final : public KeyboardTakeAudioReporting {
public:
    explicit FixedAudioReport(std::optional<std::string> message)
        : message_(std::move(message)) {}
    std::optional<std::string> failureMessage() const override { return message_; }

private:
    std::optional<std::string> message_;
};

// A reshape engine whose answer the test sets; with `hold` the transform waits for release().
class ScriptedTransformer final : public Transforming {
public:
    TransformAvailability ready = TransformAvailability::ready();
    // Empty makes the transform throw TransformError::failed. It is read after the hold, so it can
    // be changed until release().
    std::optional<TransformResult> answer = TransformResult::text("Reshaped text.");
    bool hold = false;
    int calls = 0;

    TransformAvailability availability(const TextTransform&) const override { return ready; }
    // Not a coroutine itself, so calls goes up at the call, even if the returned task has not run
    // yet. The transform and its text are ignored.
    Task<TransformResult> transform(TextTransform, std::string) override {
        ++calls;
        return run(this);
    }
    void release() { gate_.resolve(); }

private:
    static Task<TransformResult> run(ScriptedTransformer* self) {
        if (self->hold) {
            co_await self->gate_.completion();
        }
        if (!self->answer) {
            throw TransformError::failed("The engine failed.");
        }
        co_return *self->answer;
    }
    CompletionSource<void> gate_;
};

class RecordingPresenter final : public AmbientActivityPresenting {
public:
    std::vector<std::string> calls;
    bool unavailable = false;
    // Records the call before throwing, so a refused start is still seen in calls.
    void start(const AmbientVoiceStatus& status) override {
        calls.push_back("start " + std::string(AmbientVoiceStatus::title(status.phase)));
        if (unavailable) {
            throw AmbientActivityError::unavailable();
        }
    }
    void update(const AmbientVoiceStatus& status) override {
        calls.push_back("update " + std::string(AmbientVoiceStatus::title(status.phase)));
    }
    void end() override { calls.push_back("end"); }
};

} // namespace orlune::testsupport
