#pragma once

#include "Core/Shortcut/RecordingTriggerMode.hpp"

namespace orlune {

// A press or release of the recording hot key.
enum class RecordingTriggerKeyEvent { keyDown, keyUp };

// What the caller does with a hot-key event: start a recording, stop the running one, or nothing.
enum class RecordingTriggerAction { start, stop, none };

// The pure decision that turns a hot-key event into an action.
struct RecordingTriggerReducer {
    // Toggle: key down starts or stops, key up does nothing. Hold: key down starts, key up stops.
    static constexpr RecordingTriggerAction
    action(RecordingTriggerMode mode, RecordingTriggerKeyEvent event, bool isRecording) {
        switch (mode) {
        case RecordingTriggerMode::toggle:
            if (event == RecordingTriggerKeyEvent::keyDown) {
                return isRecording ? RecordingTriggerAction::stop : RecordingTriggerAction::start;
            }
            return RecordingTriggerAction::none;
        case RecordingTriggerMode::hold:
            if (event == RecordingTriggerKeyEvent::keyDown) {
                return isRecording ? RecordingTriggerAction::none : RecordingTriggerAction::start;
            }
            return isRecording ? RecordingTriggerAction::stop : RecordingTriggerAction::none;
        }
        return RecordingTriggerAction::none;
    }
};

} // namespace orlune
