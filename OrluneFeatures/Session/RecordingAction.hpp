#pragma once

#include "Core/Errors/OrluneError.hpp"
#include "Core/Records/TranscriptEvent.hpp"

#include <string>
#include <variant>

namespace orlune {

// One input of the recording state reduction (RecordingState::reduce). Built with the named
// constructors; actions have no equality.
class RecordingAction {
public:
    // The transcriber emitted an event.
    struct Received {
        TranscriptEvent event;
    };
    // Polishing produced the final text.
    struct Cleaned {
        std::string text;
    };
    // The cleanup summary line is known.
    struct Summarized {
        std::string text;
    };
    // The take failed.
    struct Failed {
        OrluneError error;
    };
    struct StartTapped {};         // a take starts
    struct InterruptedBySystem {}; // capture stopped for a pause or an interruption
    struct Resumed {};             // capture continues after a pause
    struct EndOfSpeech {};         // capture has ended for good
    struct Saved {};               // the take was stored
    struct Reset {};               // the take is thrown away

    using Value = std::variant<Received, Cleaned, Summarized, Failed, StartTapped,
                               InterruptedBySystem, Resumed, EndOfSpeech, Saved, Reset>;

    static RecordingAction received(TranscriptEvent event) {
        return RecordingAction(Received{std::move(event)});
    }
    static RecordingAction cleaned(std::string text) {
        return RecordingAction(Cleaned{std::move(text)});
    }
    static RecordingAction summarized(std::string text) {
        return RecordingAction(Summarized{std::move(text)});
    }
    static RecordingAction failed(OrluneError error) {
        return RecordingAction(Failed{std::move(error)});
    }
    static RecordingAction startTapped() { return RecordingAction(StartTapped{}); }
    static RecordingAction interruptedBySystem() { return RecordingAction(InterruptedBySystem{}); }
    static RecordingAction resumed() { return RecordingAction(Resumed{}); }
    static RecordingAction endOfSpeech() { return RecordingAction(EndOfSpeech{}); }
    static RecordingAction saved() { return RecordingAction(Saved{}); }
    static RecordingAction reset() { return RecordingAction(Reset{}); }

    const Value& value() const { return value_; }

private:
    explicit RecordingAction(Value value)
        : value_(std::move(value)) {}
    Value value_;
};

} // namespace orlune
