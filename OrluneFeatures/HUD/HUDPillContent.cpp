#include "OrluneFeatures/HUD/HUDPillContent.hpp"

namespace orlune {

using K = HotKeyHUDStage::Kind;

int HUDPillContent::phaseFor(const HotKeyHUDStage& stage) {
    if (stage.isDelivered()) {
        return 3;
    }
    if (stage.isProcessing()) {
        return 2;
    }
    if (stage.isFailure()) {
        return 4;
    }
    return stage.kind() == K::paused ? 1 : 0;
}

HUDPillContent::Orb HUDPillContent::orbFor(const HotKeyHUDStage& stage) {
    switch (stage.kind()) {
    case K::idle:
    case K::listening:
    case K::recordingAudio:
        return Orb::microphone;
    case K::paused:
        return Orb::pause;
    case K::transcribing:
    case K::polishing:
    case K::inserting:
        return Orb::processing;
    case K::pasteSent:
        return Orb::pasteSent;
    case K::inserted:
    case K::copied:
    case K::needsAccessibility:
        return Orb::success;
    case K::empty:
    case K::failed:
        break;
    }
    return Orb::failure;
}

HUDPillContent HUDPillContent::make(const HotKeyHUDContent& content,
                                    const std::optional<Date>& startedAt, Date now) {
    const HotKeyHUDStage& stage = content.stage;
    HUDPillContent pill;
    pill.phase = phaseFor(stage);
    pill.orb = orbFor(stage);
    pill.headline = stage.title(content.target);
    if (stage.isCapturing() && startedAt) {
        pill.secondLine =
            HotKeyHUDStage::elapsedText(now.secondsSince(*startedAt)) + " \u00B7 " + content.detail;
        pill.ticks = true;
    } else {
        pill.secondLine = content.detail;
    }
    const std::string hint = content.finishHint.value_or("Finish");
    pill.finishToolTip = hint + ", or press Esc to discard";
    if (stage.isCapturing()) {
        pill.waveform = Waveform::live;
        pill.waveformOpacity = stage.kind() == K::paused ? 0.35 : 1;
        pill.trailing = Trailing::finishButton;
        pill.hintLine = hint + " \u00B7 Esc discards";
    } else if (stage.isProcessing()) {
        pill.waveform = Waveform::processing;
        pill.trailing = Trailing::escapeHint;
        pill.hintLine = "Esc discards";
    } else if (content.keptUploadOffered) {
        pill.trailing = Trailing::keptUpload;
        pill.wrapsSecondLine = true;
        pill.keptUploadBusy = content.keptUploadSending;
        if (content.keptUploadSending) {
            pill.headline = "Sending again\u2026";
            pill.secondLine = "Uploading the kept recording";
        }
    }
    return pill;
}

} // namespace orlune
