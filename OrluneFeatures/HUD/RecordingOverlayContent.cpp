#include "OrluneFeatures/HUD/RecordingOverlayContent.hpp"

#include "Core/Text/Graphemes.hpp"
#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"

namespace orlune {

using PK = RecordingPhase::Kind;

RecordingOverlayContent::Inputs RecordingOverlayContent::Inputs::from(
    const QuickDictationController& controller, std::optional<std::string> microphoneName,
    std::optional<std::string> engineNotice, std::string finishActionTitle) {
    Inputs inputs;
    if (const auto& session = controller.session()) {
        inputs.phase = session->state().phase;
        inputs.online = session->usesOnlineSpeech();
        inputs.cleanupSummary = session->state().cleanupSummary;
    }
    inputs.failure = controller.failurePresentation();
    inputs.displayText = controller.displayText();
    inputs.busy = controller.isBusy();
    inputs.microphoneName = std::move(microphoneName);
    inputs.engineNotice = std::move(engineNotice);
    inputs.finishActionTitle = std::move(finishActionTitle);
    if (const auto& kept = controller.keptUpload()) {
        inputs.offersKeptUpload = true;
        inputs.sendingKeptUpload = kept->sending;
        if (kept->failure) {
            inputs.keptUploadFailure = kept->failure->errorDescription();
        }
    }
    return inputs;
}

RecordingOverlayContent RecordingOverlayContent::make(const Inputs& in) {
    RecordingOverlayContent card;
    const bool online = in.phase.has_value() && in.online;
    const bool listening = in.phase && in.phase->is(PK::listening);
    const bool paused = in.phase && in.phase->is(PK::paused);
    card.dotRecording = listening;
    card.dotOpacity = in.busy ? 1 : 0.4;
    card.liveWaveform = listening;
    if (online) {
        card.minimumWidth = 640;
        card.idealWidth = 640;
        card.statusMaxLines = 2;
    }

    if (in.failure) {
        card.statusLine = in.failure->title;
        card.statusIsFailure = true;
    } else if (in.phase && in.phase->is(PK::transcribing)) {
        card.statusLine = "Uploading \u00B7 transcribing audio\u2026";
    } else if (in.phase && in.phase->is(PK::finalizing)) {
        card.statusLine = "Polishing\u2026";
    } else if (listening && online) {
        card.statusLine = "Recording \u00B7 Finish or the one-hour limit sends audio";
    } else if (!in.displayText.empty()) {
        card.statusLine = in.displayText;
    } else if (!listening && !in.busy) {
        card.statusLine = "Ready";
    } else if (in.microphoneName &&
               text::graphemeCount(*in.microphoneName) <= kMicrophoneNameLimit) {
        card.statusLine = "Listening\u2026 \u00B7 " + *in.microphoneName;
    } else {
        card.statusLine = "Listening\u2026";
    }

    if (in.keptUploadFailure) {
        card.secondLineKind = SecondLine::failureMessage;
        card.secondLine = *in.keptUploadFailure;
    } else if (in.failure && online) {
        card.secondLineKind = SecondLine::failureMessage;
        card.secondLine = in.failure->message;
    } else if (in.engineNotice && in.busy) {
        card.secondLineKind = SecondLine::engineNotice;
        card.secondLine = *in.engineNotice;
    } else if (!in.cleanupSummary.empty() && !in.busy) {
        card.secondLineKind = SecondLine::cleanupSummary;
        card.secondLine = in.cleanupSummary;
    }

    if (in.sendingKeptUpload) {
        card.button = Button::progress;
        card.progressLabel = "Sending again";
    } else if (in.offersKeptUpload) {
        card.button = Button::keptUpload;
    } else if (in.phase && (in.phase->is(PK::finalizing) || in.phase->is(PK::transcribing))) {
        card.button = Button::progress;
        card.progressLabel = in.phase->is(PK::transcribing) ? "Transcribing audio" : "Polishing";
    } else if (listening || paused) {
        // A paused take is still held: its button finishes it rather than closing the card
        // over a capture that keeps running.
        card.button = Button::finish;
        card.buttonTitle = in.finishActionTitle;
        card.buttonSymbol = "stop.fill";
    }
    return card;
}

} // namespace orlune
