#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Services/SpeechTranscribing.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// A live transcriber that plays prepared events instead of listening: each take plays the next
// segment (the last one again once all were played), one event per `perEventDelay` on the
// executor's clock. Engine `fake`; needs no microphone, permission or model. Copies share one
// cursor; transcribe may be called from any thread.
class FakeSpeechTranscriber final : public SpeechTranscribing {
public:
    using Segment = std::vector<TranscriptEvent>;
    using Delay = std::chrono::nanoseconds;

    // Plays on `executor`, which must outlive every take. An empty list plays one empty take.
    FakeSpeechTranscriber(Executor& executor, std::vector<Segment> segments, Delay perEventDelay);
    // One segment of the given events.
    static FakeSpeechTranscriber fromEvents(Executor& executor, Segment events,
                                            Delay perEventDelay);
    // Segments built from a script of words split on spaces: without `interruptAfterWords` (or
    // with a count of at least the word count) one take ends `finalized` with the script as
    // given; with a smaller count n the first take ends `interrupted` after n words and the
    // second plays the rest.
    static FakeSpeechTranscriber fromScript(Executor& executor, const std::string& script,
                                            Delay perEventDelay,
                                            std::optional<std::size_t> interruptAfterWords = {});

    // `volatile` with the growing text for each word, then `finalized` with `text`.
    static Segment events(const std::vector<std::string>& words, const std::string& text);

    using SpeechTranscribing::transcribe;
    TranscriptionEngine engine() const override { return TranscriptionEngine::fake; }
    // Ignores both arguments. The stream never ends with an error; when the consumer stops
    // listening, playing stops and the stream ends.
    Stream<TranscriptEvent> transcribe(std::string localeIdentifier,
                                       std::vector<std::string> vocabulary) override;
    // Does nothing.
    void beginRun() override {}
    // Does nothing: a scripted take plays to its end.
    void requestStop() override {}

    const std::vector<Segment>& segments() const { return segments_; }

private:
    struct Cursor {
        std::mutex lock;
        std::size_t value = 0;
        std::size_t advance();
    };

    static Task<void> play(Segment segment, Delay delay,
                           Continuation<TranscriptEvent> continuation);

    Executor* executor_;
    std::vector<Segment> segments_;
    Delay perEventDelay_;
    std::shared_ptr<Cursor> cursor_;
};

} // namespace orlune
