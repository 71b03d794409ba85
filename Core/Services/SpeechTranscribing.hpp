#pragma once

#include "Core/Async/Stream.hpp"
#include "Core/Records/TranscriptEvent.hpp"
#include "Core/Records/TranscriptionEngine.hpp"

#include <string>
#include <vector>

namespace orlune {

// A live speech engine. No member throws: an engine that cannot run finishes the stream with an
// error that says why.
class SpeechTranscribing {
public:
    // Why an engine refuses a second take while one runs (as
    // OrluneError::transcriberUnavailable): nothing was started or sent for it.
    static constexpr const char* kBusyReason = "Another transcription is still running.";

    virtual ~SpeechTranscribing() = default;

    // The engine recorded on dictations made with this transcriber.
    virtual TranscriptionEngine engine() const = 0;
    // Starts capture and recognition and returns the event stream at once; `vocabulary` lists
    // words to favour. After requestStop the engine delivers its remaining events and finishes.
    virtual Stream<TranscriptEvent> transcribe(std::string localeIdentifier,
                                               std::vector<std::string> vocabulary) = 0;
    // Opens a new run, so a stop requested during an earlier run does not end the next one.
    virtual void beginRun() = 0;
    // Asks the running capture to end; returns at once.
    virtual void requestStop() = 0;

    // transcribe with an empty vocabulary. Call it through the interface: an implementation's
    // override hides it unless the class says `using SpeechTranscribing::transcribe;`.
    Stream<TranscriptEvent> transcribe(std::string localeIdentifier) {
        return transcribe(std::move(localeIdentifier), {});
    }
};

} // namespace orlune
