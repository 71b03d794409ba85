#include "Orlune_Vesk/Tray/MenuBarPanelContent.hpp"

#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"

#include <algorithm>

namespace orlune {

namespace {

using Phase = RecordingPhase::Kind;

constexpr const char* kSeparator = " \u00B7 ";

bool phaseIs(const MenuBarPanelInputs& in, Phase phase) {
    return in.phase == phase;
}

// The record button's hint while a permission is denied. Linux asks no permission for the
// microphone: it reads as denied when the sound server does not answer, so the hint names that.
std::string deniedHint(DictationPermission permission) {
    if (permission == DictationPermission::microphoneDenied) {
        return "Start the sound server or connect a microphone first.";
    }
    return "Enable the required permission in the system settings first.";
}

} // namespace

MenuBarPanelInputs MenuBarPanelInputs::read(const QuickDictationController& controller,
                                            DictationPermission permission, bool usesLiveEngine,
                                            std::optional<std::string> activeMicName) {
    MenuBarPanelInputs in;
    if (const std::shared_ptr<DictationSession>& session = controller.session()) {
        in.phase = session->state().phase.kind();
        in.usesOnlineSpeech = session->usesOnlineSpeech();
        in.cleanupSummary = session->state().cleanupSummary;
    }
    in.permission = permission;
    in.isBusy = controller.isBusy();
    in.lastResult = controller.lastResult();
    in.displayText = controller.displayText();
    in.failure = controller.failurePresentation();
    in.engineNotice = controller.engineNotice();
    in.outcome = controller.automaticInsertionOutcome();
    in.needsAccessibilityForPaste = controller.needsAccessibilityForPaste();
    in.canPaste = controller.canPaste();
    if (const auto& kept = controller.keptUpload()) {
        in.keptUpload = true;
        in.keptUploadSending = kept->sending;
    }
    in.statusTitle = controller.statusTitle();
    in.statusDetail = controller.statusDetail(activeMicName);
    in.shortcutHint = controller.shortcutHint();
    in.speechEngine = controller.settings().speechEngine();
    in.usesLiveEngine = usesLiveEngine;
    in.activeMicName = std::move(activeMicName);
    return in;
}

bool MenuBarPanelContent::isDenied(DictationPermission permission) {
    return permission == DictationPermission::microphoneDenied ||
           permission == DictationPermission::speechDenied;
}

std::string MenuBarPanelContent::title(const MenuBarPanelInputs& in) {
    if (in.permission == DictationPermission::microphoneDenied) {
        return "Microphone access required";
    }
    if (in.permission == DictationPermission::speechDenied) {
        return "Speech access required";
    }
    if (phaseIs(in, Phase::transcribing)) {
        return "Uploading \u00B7 transcribing audio\u2026";
    }
    if (phaseIs(in, Phase::finalizing)) {
        return "Polishing\u2026";
    }
    if (phaseIs(in, Phase::listening)) {
        return in.usesOnlineSpeech ? "Recording \u00B7 Finish to upload" : "Listening\u2026";
    }
    return kDictateTitle;
}

std::string MenuBarPanelContent::subtitle(const MenuBarPanelInputs& in) {
    std::string text;
    if (in.speechEngine == SpeechEngineKind::online) {
        text = "API transcription";
    } else {
        text = in.usesLiveEngine ? "On-device speech" : "Demo transcript";
    }
    if (in.activeMicName) {
        text += kSeparator + *in.activeMicName;
    }
    return text;
}

MenuBarPanelContent MenuBarPanelContent::make(const MenuBarPanelInputs& in) {
    MenuBarPanelContent c;
    const bool denied = isDenied(in.permission);
    const bool listening = phaseIs(in, Phase::listening);

    // The pill's text is the first rule that applies.
    c.pill.dot = denied || listening ? Tint::danger : Tint::accent;
    c.pill.label = denied ? Tint::warning : Tint::accent;
    if (denied) {
        c.pill.text = "Needs access";
    } else if (phaseIs(in, Phase::transcribing)) {
        c.pill.text = "Transcribing";
    } else if (phaseIs(in, Phase::finalizing)) {
        c.pill.text = "Polishing";
    } else if (in.isBusy) {
        c.pill.text = "Listening";
    } else {
        c.pill.text = "Ready";
    }

    if (denied) {
        c.permissionNotice = in.permission;
    }

    RecordButton& button = c.recordButton;
    button.symbol = listening ? "stop.fill" : "mic.fill";
    button.title = title(in);
    button.subtitle = subtitle(in);
    button.enabled =
        !phaseIs(in, Phase::finalizing) && !phaseIs(in, Phase::transcribing) && !denied;
    button.accessibilityLabel = listening ? kStopLabel : kDictateTitle;
    button.accessibilityHint = denied ? deniedHint(in.permission) : std::string();
    button.liveWaveform = listening;

    if (!in.isBusy) {
        c.shortcutHint = in.shortcutHint;
    }

    if (in.failure) {
        // A failed take shows its failure alone.
        c.failure = in.failure;
        c.keptUploadActions = in.keptUpload && !in.keptUploadSending;
    } else {
        if (in.engineNotice && (listening || in.isBusy)) {
            c.engineNotice = in.engineNotice;
        }
        if (!in.displayText.empty()) {
            c.resultText = in.displayText;
        }
        if (in.lastResult && !in.isBusy) {
            c.reshapeText = in.lastResult;
        }
        if (!in.cleanupSummary.empty() && !in.isBusy) {
            c.cleanupSummary = in.cleanupSummary;
        }
        if (in.outcome != AutomaticInsertionOutcome::idle) {
            c.statusLine = in.statusTitle + kSeparator + in.statusDetail;
        } else if (in.keptUploadSending) {
            c.statusLine = in.statusTitle;
        }
        c.accessibilityNotice = in.needsAccessibilityForPaste;
    }

    c.result = in.lastResult;
    c.paste = in.lastResult.has_value() && in.canPaste;
    return c;
}

double MenuBarPanelContent::scrollHeight(const std::vector<double>& availableHeights) {
    if (availableHeights.empty()) {
        return 460;
    }
    const double smallest = *std::min_element(availableHeights.begin(), availableHeights.end());
    if (smallest > 640) {
        return 460;
    }
    return std::max(44.0, smallest - 180);
}

} // namespace orlune
