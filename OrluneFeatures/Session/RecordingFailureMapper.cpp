#include "OrluneFeatures/Session/RecordingFailureMapper.hpp"

namespace orlune {

RecordingFailurePresentation
RecordingFailureMapper::microphoneMissing(const std::optional<std::string>& soundServerReason) {
    if (soundServerReason) {
        return {kNoSoundServer, *soundServerReason, true};
    }
    return {kNoMicrophone, kNoMicrophoneDetail, true};
}

namespace {

// The reason as a sentence: its own full stop kept, one added only where it has none.
std::string sentence(const std::string& reason) {
    if (reason.ends_with('.') || reason.ends_with('!') || reason.ends_with('?') ||
        reason.ends_with("\u2026")) {
        return reason;
    }
    return reason + ".";
}

} // namespace

RecordingFailurePresentation RecordingFailureMapper::presentation(const OrluneError& error,
                                                                  DictationPermission permission,
                                                                  bool usesOnlineSpeech) {
    using Kind = OrluneError::Kind;
    const std::string& payload = error.payload();
    switch (error.kind()) {
    case Kind::transcriberUnavailable:
        if (usesOnlineSpeech) {
            return {"Online transcription failed", payload, false};
        }
        return {"Speech engine isn't ready",
                sentence(payload) + " Try again in a moment, or pick another engine in Settings.",
                false};
    case Kind::microphonePermissionDenied:
        switch (permission) {
        case DictationPermission::microphoneDenied:
            return {"Microphone access is off",
                    "No sound server answers, or none offers a microphone. Connect one, then "
                    "dictate again.",
                    true};
        case DictationPermission::speechDenied:
            return {"Speech access is off",
                    "The system speech engine cannot run here. Pick another engine in Settings "
                    "\u203A Dictation.",
                    true};
        case DictationPermission::authorized:
        case DictationPermission::undetermined:
            break;
        }
        return {"Permission needed",
                "Orlune needs a microphone and a speech engine that can run here to dictate.",
                true};
    case Kind::modelAssetMissing:
        return {"Speech model not ready",
                "The on-device model for " + payload +
                    " isn\u2019t installed yet. Try again in a moment.",
                false};
    case Kind::noSpeechDetected:
        return {"I didn\u2019t catch anything",
                "No speech came through. Check the right microphone is selected and that it "
                "isn\u2019t muted, then try again.",
                false};
    case Kind::audioInputProducedNothing:
        return {"No audio from your microphone",
                "The microphone didn\u2019t send any sound at all. Choose a different input in "
                "Settings, or check nothing else is using it, then try again.",
                false};
    case Kind::recordingInterrupted:
        return {"Recording was interrupted",
                "A call, another app, or unplugging your mic stopped recording. Start a new "
                "dictation to try again.",
                false};
    case Kind::cleanupFailed:
        return {"Couldn't polish that take",
                sentence(payload) + " Your spoken words were kept. Copy them, or try again.",
                false};
    case Kind::storeFailed:
        // Only a full disk is helped by freeing space; other failures must not read as one.
        if (payload.find("full") != std::string::npos ||
            payload.find("No space") != std::string::npos) {
            return {"Couldn't save that recording",
                    sentence(payload) + " Free up some space on this device, then try again.",
                    false};
        }
        return {"Couldn't save that recording",
                sentence(payload) + " Try again; if it keeps failing, check the library's folder.",
                false};
    case Kind::cancelled:
        return {"Recording stopped", "Nothing was saved. Start again when you are ready.", false};
    }
    return {};
}

} // namespace orlune
