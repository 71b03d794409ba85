#pragma once

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Services/SpeechTranscribing.hpp"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace orlune::testsupport {

// A live transcriber that plays one scripted run per `transcribe`, on a (manual) executor, and
// reacts to requestStop: a run can hold until it is stopped, fail, or end by itself. Records
// what the session asked of it. Runs beyond the script hold until stopped and end empty.
class ScriptedTranscriber final : public SpeechTranscribing {
public:
    struct Step {
        enum class Kind { emit, fail, holdUntilStop } kind = Kind::emit;
        std::optional<TranscriptEvent> event;
        std::exception_ptr error;
        // Waited (virtual time) before the step.
        Duration delay{};
    };
    using Run = std::vector<Step>;

    static Step emit(TranscriptEvent event, Duration delay = {}) {
        return {Step::Kind::emit, std::move(event), nullptr, delay};
    }
    template <class E>
    static Step fail(E error, Duration delay = {}) {
        return {Step::Kind::fail, std::nullopt, std::make_exception_ptr(std::move(error)), delay};
    }
    // Holds until requestStop (or the reader stops); the run's later steps follow.
    static Step holdUntilStop() { return {Step::Kind::holdUntilStop, std::nullopt, nullptr, {}}; }

    ScriptedTranscriber(Executor& executor, std::vector<Run> runs,
                        TranscriptionEngine engine = TranscriptionEngine::fake)
        : executor_(&executor)
        , runs_(std::move(runs))
        , engine_(engine) {}

    using SpeechTranscribing::transcribe;
    TranscriptionEngine engine() const override { return engine_; }

    Stream<TranscriptEvent> transcribe(std::string locale,
                                       std::vector<std::string> vocabulary) override {
        locales.push_back(std::move(locale));
        vocabularies.push_back(std::move(vocabulary));
        const std::size_t index = transcribes++;
        Run run = index < runs_.size() ? runs_[index] : Run{holdUntilStop()};
        if (!armed_) {
            currentStop_ = std::make_shared<CompletionSource<void>>();
        }
        armed_ = false;
        const std::shared_ptr<CompletionSource<void>> stop = currentStop_;
        auto [stream, continuation] = Stream<TranscriptEvent>::make();
        const Handle<void> handle = spawn(*executor_, play(std::move(run), stop, continuation));
        continuation.onTermination([handle](StreamTermination) { handle.cancel(); });
        return std::move(stream);
    }
    // Arms the next run: a stop asked from now on, also before its stream exists, ends it.
    void beginRun() override {
        ++beginRuns;
        currentStop_ = std::make_shared<CompletionSource<void>>();
        armed_ = true;
    }
    void requestStop() override {
        ++stops;
        if (currentStop_) {
            currentStop_->resolve();
        }
    }

    int transcribes = 0;
    int beginRuns = 0;
    int stops = 0;
    std::vector<std::string> locales;
    std::vector<std::vector<std::string>> vocabularies;

private:
    static Task<void> play(Run run, std::shared_ptr<CompletionSource<void>> stop,
                           Continuation<TranscriptEvent> out) {
        for (Step& step : run) {
            if (step.delay != Duration{}) {
                try {
                    co_await sleepFor(step.delay);
                } catch (const Cancelled&) {
                    co_return;
                }
            }
            switch (step.kind) {
            case Step::Kind::emit:
                out.yield(std::move(*step.event));
                break;
            case Step::Kind::fail:
                out.finish(step.error);
                co_return;
            case Step::Kind::holdUntilStop: {
                bool stopped = true;
                try {
                    co_await stop->completion();
                } catch (...) {
                    stopped = false;
                }
                if (!stopped) {
                    co_return;
                }
                break;
            }
            }
        }
        out.finish();
    }

    Executor* executor_;
    std::vector<Run> runs_;
    TranscriptionEngine engine_;
    std::shared_ptr<CompletionSource<void>> currentStop_;
    bool armed_ = false;
};

} // namespace orlune::testsupport
