#pragma once

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Services/AudioDurationReading.hpp"
#include "Core/Services/AudioTranscribing.hpp"

#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune::testsupport {

// What happened, in order, across the held fakes of one test ("transcribe a.wav",
// "duration a.wav", "duration a.wav cancelled", ...).
using EventLog = std::shared_ptr<std::vector<std::string>>;

// A whole-file transcriber whose every call waits until the test answers it (answer, fail), or
// answers at once from a script of texts (an exception_ptr entry fails that call). Records each
// call; a cancelled call throws Cancelled and is logged.
class HeldFileTranscriber final : public AudioTranscribing {
public:
    struct Call {
        std::filesystem::path file;
        std::string locale;
        std::vector<std::string> vocabulary;
    };

    explicit HeldFileTranscriber(EventLog log = std::make_shared<std::vector<std::string>>(),
                                 TranscriptionEngine engine = TranscriptionEngine::fake)
        : log_(std::move(log))
        , engine_(engine) {}

    // Answers given in advance, one per call, before any call is held.
    std::deque<std::string> script;
    std::deque<std::exception_ptr> scriptErrors;

    std::vector<Call> calls;
    // When set, held calls do not notice their task's cancellation: they end only when
    // answered, the way an engine that cannot be interrupted delivers a late result.
    bool ignoresCancellation = false;

    TranscriptionEngine engine() const override { return engine_; }
    Task<std::string> transcribe(std::filesystem::path file, std::string locale,
                                 std::vector<std::string> vocabulary) override {
        calls.push_back({file, locale, vocabulary});
        log_->push_back("transcribe " + file.filename().string());
        if (!scriptErrors.empty() && scriptErrors.front()) {
            std::exception_ptr error = scriptErrors.front();
            scriptErrors.pop_front();
            return failed(std::move(error));
        }
        if (!scriptErrors.empty()) {
            scriptErrors.pop_front();
        }
        if (!script.empty()) {
            std::string text = script.front();
            script.pop_front();
            return answered(std::move(text));
        }
        CompletionSource<std::string> gate;
        waiting_.push_back(gate);
        if (ignoresCancellation) {
            return deaf(gate);
        }
        return held(gate, log_, file.filename().string());
    }

    std::size_t waiting() const { return waiting_.size(); }
    // Answers the oldest held call.
    void answer(std::string text) { next().resolve(std::move(text)); }
    void fail(std::exception_ptr error) { next().fail(std::move(error)); }

private:
    CompletionSource<std::string> next() {
        CompletionSource<std::string> gate = waiting_.front();
        waiting_.pop_front();
        return gate;
    }
    static Task<std::string> answered(std::string text) { co_return text; }
    static Task<std::string> failed(std::exception_ptr error) {
        std::rethrow_exception(error);
        co_return std::string();
    }
    static Task<std::string> held(CompletionSource<std::string> gate, EventLog log,
                                  std::string name) {
        try {
            std::string text = co_await gate.completion();
            co_return text;
        } catch (const Cancelled&) {
            log->push_back("transcribe " + name + " cancelled");
            throw;
        }
    }

    static Task<std::string> waitFor(CompletionSource<std::string> gate) {
        std::string text = co_await gate.completion();
        co_return text;
    }
    static Task<std::string> deaf(CompletionSource<std::string> gate) {
        // Awaiting another task's handle is not woken by this task's cancellation.
        const Handle<std::string> wait = spawn(currentExecutor(), waitFor(gate));
        std::string text = co_await wait;
        co_return text;
    }

    EventLog log_;
    TranscriptionEngine engine_;
    std::deque<CompletionSource<std::string>> waiting_;
};

// A duration reader whose calls wait until the test releases them (held), or answer at once.
// Logs each start, end and cancellation. With `stated`, every file ends early: it plays for the
// answer and states that length.
class HeldDurationReader final : public AudioDurationReading {
public:
    explicit HeldDurationReader(EventLog log, bool hold = false,
                                Duration answer = Duration::fromSeconds(2))
        : log_(std::move(log))
        , hold_(hold)
        , answer_(answer) {}

    Task<Duration> duration(std::filesystem::path file) override {
        const std::string name = file.filename().string();
        log_->push_back("duration " + name);
        CompletionSource<void> gate;
        if (hold_) {
            waiting_.push_back(gate);
        } else {
            gate.resolve();
        }
        return read(gate, log_, name, answer_);
    }

    std::optional<Duration> stated;

    Task<AudioFileLength> length(std::filesystem::path file) override {
        return withStated(duration(std::move(file)), stated);
    }

    std::size_t waiting() const { return waiting_.size(); }
    void releaseNext() {
        CompletionSource<void> gate = waiting_.front();
        waiting_.pop_front();
        gate.resolve();
    }

private:
    static Task<AudioFileLength> withStated(Task<Duration> duration,
                                            std::optional<Duration> stated) {
        const Duration playable = co_await std::move(duration);
        co_return AudioFileLength(playable, stated);
    }
    static Task<Duration> read(CompletionSource<void> gate, EventLog log, std::string name,
                               Duration answer) {
        try {
            co_await gate.completion();
        } catch (const Cancelled&) {
            log->push_back("duration " + name + " cancelled");
            throw;
        }
        log->push_back("duration " + name + " read");
        co_return answer;
    }

    EventLog log_;
    bool hold_;
    Duration answer_;
    std::deque<CompletionSource<void>> waiting_;
};

} // namespace orlune::testsupport
