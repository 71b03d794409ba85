/*
 * Maps each failure case to one fixed English sentence, which what() and errorDescription() pass
 * on and the session stores as its last failure. The strings are literals, so the returned pointer
 * stays valid after the error object is gone.
 */
#include "OrluneSpeech/Keyboard/KeyboardMicrophoneError.hpp"

namespace orlune {

const char* KeyboardMicrophoneError::text(Kind kind) noexcept {
    switch (kind) {
    case Kind::unavailable:
        return "Keyboard voice sessions require the main app.";
    case Kind::permissionRequired:
        return "Allow microphone access in the app before starting voice.";
    case Kind::foregroundRequired:
        return "Open the app to start a voice session.";
    case Kind::busy:
        return "A microphone operation is already in progress.";
    case Kind::inactive:
        return "Start a voice session in the app first.";
    case Kind::noTake:
        return "There is no recording to finish.";
    case Kind::noInput:
        return "The microphone did not deliver audio. Open the app and try again.";
    case Kind::interrupted:
        return "Your device stopped the microphone. Open the app to continue.";
    case Kind::incompleteAudio:
        return "The audio could not be saved completely. Please try again.";
    case Kind::noSoundServer:
        return "No sound server is running, so there is no microphone. Start PulseAudio or "
               "PipeWire, then try again.";
    case Kind::noMicrophone:
        return "No microphone is connected. Connect one, then try again.";
    }
    // Reached only by a value outside the enumerators, such as a cast integer. The switch has no
    // default, so compilers can warn when a new case lacks its text.
    return "";
}

} // namespace orlune
