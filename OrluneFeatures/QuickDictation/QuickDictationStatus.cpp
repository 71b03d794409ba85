// The status texts of the quick-dictation controller: headline, detail line, shortcut hint,
// failure presentation and engine notice, all derived from the controller, its session and the
// settings on every read.

#include "Core/Engines/SpeechEngineKind.hpp"
#include "OrluneFeatures/OnlineSpeech/OnlineSpeechPresentation.hpp"
#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneFeatures/Session/RecordingFailureMapper.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"

namespace orlune {

namespace {

using Phase = RecordingPhase::Kind;

constexpr const char* kApiSpeech = "API speech";

bool isDownloadable(SpeechEngineKind engine) {
    return engine == SpeechEngineKind::nemotron || engine == SpeechEngineKind::parakeet ||
           engine == SpeechEngineKind::moonshine;
}

} // namespace

std::optional<RecordingFailurePresentation> QuickDictationController::failurePresentation() const {
    if (keptUpload_ && keptUpload_->sending) {
        return std::nullopt;
    }
    if (keptUpload_ && keptUpload_->failure) {
        // The send again failed: its own reason, and the recording is still kept.
        RecordingFailurePresentation presentation =
            RecordingFailureMapper::presentation(*keptUpload_->failure, permissionStatus(), true);
        presentation.message += std::string(" ") + OnlineSpeechPresentation::uploadKeptMessage;
        return presentation;
    }
    if (!session_) {
        return std::nullopt;
    }
    const OrluneError* error = session_->state().phase.error();
    if (!error) {
        return std::nullopt;
    }
    const bool heardNothing = error->kind() == OrluneError::Kind::audioInputProducedNothing ||
                              error->kind() == OrluneError::Kind::noSpeechDetected;
    if (heardNothing && stoppedAfter_ && *stoppedAfter_ < kShortestTake) {
        return shortTakePresentation();
    }
    const bool online = session_->usesOnlineSpeech();
    const DictationPermission permission = permissionStatus();
    if (error->kind() == OrluneError::Kind::microphonePermissionDenied &&
        permission == DictationPermission::microphoneDenied && refusedMicrophone_) {
        // The true cause, not a switch in settings that does not exist here.
        if (std::optional<RecordingFailurePresentation> missing = refusedMicrophone_()) {
            return missing;
        }
    }
    RecordingFailurePresentation presentation =
        RecordingFailureMapper::presentation(*error, permission, online);
    if (online && !presentation.showsOpenSettings) {
        presentation.message +=
            std::string(" ") + (keptUpload_ ? OnlineSpeechPresentation::uploadKeptMessage
                                            : OnlineSpeechPresentation::uploadNotKeptMessage);
    }
    return presentation;
}

RecordingFailurePresentation QuickDictationController::shortTakePresentation() {
    return {"That was too short",
            "The recording stopped before any speech came through. Keep it going while you "
            "speak, then stop it.",
            false};
}

std::string QuickDictationController::statusTitle() const {
    if (keptUpload_ && keptUpload_->sending) {
        return OnlineSpeechPresentation::sendingKeptUploadTitle;
    }
    if (const std::optional<RecordingFailurePresentation> failure = failurePresentation()) {
        return failure->title;
    }
    if (!session_) {
        return "Ready";
    }
    switch (session_->state().phase.kind()) {
    case Phase::idle:
    case Phase::failed:
        return "Ready";
    case Phase::listening: {
        if (session_->usesOnlineSpeech()) {
            return "Recording audio \u00B7 Finish to transcribe";
        }
        const std::string text = displayText();
        return text.empty() ? std::string("Listening\u2026") : "Listening \u00B7 " + text;
    }
    case Phase::paused:
        return "Paused \u00B7 your words are safe";
    case Phase::transcribing:
        return "Transcribing audio\u2026";
    case Phase::finalizing:
        return "Polishing with " + settings_->polishingEngineName() + "\u2026";
    case Phase::done:
        break;
    }
    switch (outcome_) {
    case AutomaticInsertionOutcome::idle:
        return "Ready";
    case AutomaticInsertionOutcome::inserting:
        return "Inserting\u2026";
    case AutomaticInsertionOutcome::inserted:
        return "Inserted";
    case AutomaticInsertionOutcome::pasteSent:
        return "Paste sent";
    case AutomaticInsertionOutcome::copiedNeedsAccessibility:
    case AutomaticInsertionOutcome::copiedTargetUnavailable:
        return "Copied";
    case AutomaticInsertionOutcome::empty:
        return "No speech detected";
    }
    return "Ready";
}

std::string
QuickDictationController::statusDetail(const std::optional<std::string>& microphoneName) const {
    if (const std::optional<RecordingFailurePresentation> failure = failurePresentation()) {
        return failure->message;
    }
    if (!session_) {
        return shortcutHint();
    }
    const RecordingState& state = session_->state();
    switch (state.phase.kind()) {
    case Phase::idle:
    case Phase::failed:
        return shortcutHint();
    case Phase::done:
        return outcomeDetail(outcome_, state.cleanupSummary);
    case Phase::finalizing:
        if (!automaticallyInserts_) {
            return "Your text will be ready to copy.";
        }
        return "Keep the original field in " + targetName_.value_or("the original app") +
               " focused for auto-paste.";
    case Phase::transcribing:
        return session_->speechEngineName().value_or(kApiSpeech) +
               " \u00B7 Microphone off. Waiting for transcription.";
    case Phase::paused:
        return "Something else is using the microphone. I'll carry on when it's free.";
    case Phase::listening:
        break;
    }
    if (session_->usesOnlineSpeech()) {
        return session_->speechEngineName().value_or(kApiSpeech) + " \u00B7 No live words. " +
               "Finish, an interruption, or the one-hour limit sends audio.";
    }
    if (std::optional<std::string> summary = modelNotReadySummary()) {
        return *summary;
    }
    const std::string microphone =
        microphoneName ? *microphoneName : settings_->activeMicName().value_or("System microphone");
    return microphone + " \u00B7 " + std::string(displayName(settings_->speechEngine()));
}

std::string QuickDictationController::shortcutHint() const {
    const GlobalHotkeySettings& hotkey = settings_->globalHotkey();
    if (!hotkey.enabled()) {
        return "Enable Global dictation in Settings to dictate directly into another app.";
    }
    return "To auto-paste: click a text field, then press " + hotkey.shortcut().displayText() +
           ". Keep that field focused. Tray recordings are ready to copy.";
}

std::optional<std::string> QuickDictationController::engineNotice() const {
    return modelNotReadySummary();
}

std::optional<std::string> QuickDictationController::modelNotReadySummary() const {
    const SpeechEngineKind engine = settings_->speechEngine();
    if (!isDownloadable(engine)) {
        return std::nullopt;
    }
    const EngineAvailability availability = settings_->selectedEngineAvailability();
    if (availability.isReady()) {
        return std::nullopt;
    }
    return availability.summaryLine();
}

} // namespace orlune
