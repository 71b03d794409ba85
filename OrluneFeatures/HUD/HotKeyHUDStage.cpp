#include "OrluneFeatures/HUD/HotKeyHUDStage.hpp"

#include "Core/Text/NumberFormat.hpp"

#include <cmath>
#include <cstdint>

namespace orlune {

HotKeyHUDStage HotKeyHUDStage::failed(std::string title, std::string message) {
    return HotKeyHUDStage(std::move(title), std::move(message));
}

HotKeyHUDStage HotKeyHUDStage::forTake(const RecordingPhase& phase,
                                       AutomaticInsertionOutcome outcome,
                                       const std::optional<RecordingFailurePresentation>& failure,
                                       bool usesOnlineSpeech) {
    if (failure) {
        return HotKeyHUDStage::failed(failure->title, failure->message);
    }
    using Phase = RecordingPhase::Kind;
    switch (phase.kind()) {
    case Phase::idle:
        return HotKeyHUDStage(Kind::idle);
    case Phase::listening:
        return HotKeyHUDStage(usesOnlineSpeech ? Kind::recordingAudio : Kind::listening);
    case Phase::paused:
        return HotKeyHUDStage(Kind::paused);
    case Phase::transcribing:
        return HotKeyHUDStage(Kind::transcribing);
    case Phase::finalizing:
        return HotKeyHUDStage(Kind::polishing);
    case Phase::failed:
        return HotKeyHUDStage::failed("Dictation failed", "Nothing was inserted.");
    case Phase::done:
        break;
    }
    using Outcome = AutomaticInsertionOutcome;
    switch (outcome) {
    case Outcome::idle:
    case Outcome::inserting:
        return HotKeyHUDStage(Kind::inserting);
    case Outcome::inserted:
        return HotKeyHUDStage(Kind::inserted);
    case Outcome::pasteSent:
        return HotKeyHUDStage(Kind::pasteSent);
    case Outcome::copiedNeedsAccessibility:
        return HotKeyHUDStage(Kind::needsAccessibility);
    case Outcome::copiedTargetUnavailable:
        return HotKeyHUDStage(Kind::copied);
    case Outcome::empty:
        return HotKeyHUDStage(Kind::empty);
    }
    return HotKeyHUDStage(Kind::inserting);
}

std::string HotKeyHUDStage::title(const std::optional<std::string>& targetName) const {
    switch (kind_) {
    case Kind::failed:
        return title_;
    case Kind::idle:
        return "Ready";
    case Kind::listening:
        return targetName ? "Dictating into " + *targetName : "Listening\u2026";
    case Kind::recordingAudio:
        return targetName ? "Recording for " + *targetName : "Recording audio";
    case Kind::paused:
        return "Paused - your words are safe";
    case Kind::transcribing:
        return "Transcribing\u2026";
    case Kind::polishing:
        return "Polishing\u2026";
    case Kind::inserting:
        return targetName ? "Inserting into " + *targetName + "\u2026" : "Inserting\u2026";
    case Kind::inserted:
        return targetName ? "Inserted into " + *targetName : "Inserted";
    case Kind::pasteSent:
        // A posted paste is not a confirmed one: the headline does not claim the text arrived.
        return "Paste sent";
    case Kind::copied:
        return "Copied - press Ctrl+V";
    case Kind::needsAccessibility:
        return "Copied. Paste it with Ctrl+V";
    case Kind::empty:
        return "No speech detected";
    }
    return {};
}

bool HotKeyHUDStage::isCapturing() const {
    return kind_ == Kind::listening || kind_ == Kind::recordingAudio || kind_ == Kind::paused;
}

bool HotKeyHUDStage::isProcessing() const {
    return kind_ == Kind::transcribing || kind_ == Kind::polishing || kind_ == Kind::inserting;
}

bool HotKeyHUDStage::isDelivered() const {
    return kind_ == Kind::inserted || kind_ == Kind::pasteSent || kind_ == Kind::copied ||
           kind_ == Kind::needsAccessibility;
}

bool HotKeyHUDStage::isFailure() const {
    return kind_ == Kind::empty || kind_ == Kind::failed;
}

std::string HotKeyHUDStage::elapsedText(double seconds) {
    const std::int64_t whole = seconds > 0 ? static_cast<std::int64_t>(std::trunc(seconds)) : 0;
    const std::int64_t remainder = whole % 60;
    return text::formatInteger(whole / 60) + ":" + (remainder < 10 ? "0" : "") +
           text::formatInteger(remainder);
}

} // namespace orlune
