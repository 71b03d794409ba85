#include "OrluneSpeech/Scripted/FakeSpeechTranscriber.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Sleep.hpp"

#include <algorithm>

namespace orlune {

namespace {

std::string joinedBySpaces(std::vector<std::string>::const_iterator begin,
                           std::vector<std::string>::const_iterator end) {
    std::string text;
    for (auto it = begin; it != end; ++it) {
        if (!text.empty()) {
            text += ' ';
        }
        text += *it;
    }
    return text;
}

} // namespace

std::size_t FakeSpeechTranscriber::Cursor::advance() {
    std::lock_guard guard(lock);
    return value++;
}

FakeSpeechTranscriber::FakeSpeechTranscriber(Executor& executor, std::vector<Segment> segments,
                                             Delay perEventDelay)
    : executor_(&executor)
    , segments_(std::move(segments))
    , perEventDelay_(perEventDelay)
    , cursor_(std::make_shared<Cursor>()) {}

FakeSpeechTranscriber FakeSpeechTranscriber::fromEvents(Executor& executor, Segment events,
                                                        Delay perEventDelay) {
    return FakeSpeechTranscriber(executor, {std::move(events)}, perEventDelay);
}

FakeSpeechTranscriber::Segment FakeSpeechTranscriber::events(const std::vector<std::string>& words,
                                                             const std::string& text) {
    Segment segment;
    std::string partial;
    for (const std::string& word : words) {
        if (!partial.empty()) {
            partial += ' ';
        }
        partial += word;
        segment.push_back(TranscriptEvent::volatile_(partial));
    }
    segment.push_back(TranscriptEvent::finalized(text));
    return segment;
}

FakeSpeechTranscriber
FakeSpeechTranscriber::fromScript(Executor& executor, const std::string& script,
                                  Delay perEventDelay,
                                  std::optional<std::size_t> interruptAfterWords) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= script.size()) {
        const std::size_t space = std::min(script.find(' ', start), script.size());
        if (space > start) {
            words.push_back(script.substr(start, space - start));
        }
        start = space + 1;
    }
    if (!interruptAfterWords || *interruptAfterWords >= words.size()) {
        return FakeSpeechTranscriber(executor, {events(words, script)}, perEventDelay);
    }
    const auto split = words.cbegin() + static_cast<std::ptrdiff_t>(*interruptAfterWords);
    Segment first = events(std::vector<std::string>(words.cbegin(), split),
                           joinedBySpaces(words.cbegin(), split));
    first.back() = TranscriptEvent::interrupted(first.back().text());
    Segment second =
        events(std::vector<std::string>(split, words.cend()), joinedBySpaces(split, words.cend()));
    return FakeSpeechTranscriber(executor, {std::move(first), std::move(second)}, perEventDelay);
}

Stream<TranscriptEvent> FakeSpeechTranscriber::transcribe(std::string, std::vector<std::string>) {
    const std::size_t index = cursor_->advance();
    Segment segment =
        segments_.empty() ? Segment{} : segments_[std::min(index, segments_.size() - 1)];
    auto [stream, continuation] = Stream<TranscriptEvent>::make(StreamBuffering::unbounded());
    Handle<void> handle = spawn(*executor_, play(std::move(segment), perEventDelay_, continuation));
    continuation.onTermination([handle](StreamTermination) { handle.cancel(); });
    return std::move(stream);
}

Task<void> FakeSpeechTranscriber::play(Segment segment, Delay delay,
                                       Continuation<TranscriptEvent> continuation) {
    for (TranscriptEvent& event : segment) {
        if (delay != Delay::zero()) {
            try {
                co_await sleepFor(delay);
            } catch (const Cancelled&) {
                // An interrupted pause is no error; the check below stops playing.
            }
        }
        if (isCancelled()) {
            break;
        }
        continuation.yield(std::move(event));
    }
    continuation.finish();
}

} // namespace orlune
