#include "OrluneFeatures/HUD/HotKeyHUDContent.hpp"

#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"

#include <string_view>

namespace orlune {

namespace {

// The length of the line break starting at `i`, or 0 when none starts there.
std::size_t lineBreakLength(std::string_view text, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
        return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    }
    if (c == '\n' || c == '\v' || c == '\f') {
        return 1;
    }
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("\u0085")) {
        return std::string_view("\u0085").size();
    }
    if (rest.starts_with("\u2028") || rest.starts_with("\u2029")) {
        return std::string_view("\u2028").size();
    }
    return 0;
}

// The caveat of the delivered take first, then the line.
std::string withCaveat(const std::shared_ptr<DictationSession>& session, std::string line) {
    const std::optional<std::string> caveat =
        session ? HotKeyHUDContent::caveat(*session) : std::nullopt;
    if (!caveat) {
        return line;
    }
    return line.empty() ? *caveat : *caveat + " \u00B7 " + line;
}

} // namespace

std::optional<std::string> HotKeyHUDContent::caveat(const DictationSession& session) {
    if (session.captureWasInterrupted()) {
        return std::string("Recording was interrupted");
    }
    if (session.savePending()) {
        return std::string("Not saved yet");
    }
    if (session.recordsAudio() && session.lastDictation() && !session.lastRecordedAudio()) {
        return std::string("Saved without its recording");
    }
    return std::nullopt;
}

HotKeyHUDContent HotKeyHUDContent::make(const QuickDictationController& controller,
                                        const SettingsViewModel& settings) {
    const std::shared_ptr<DictationSession>& session = controller.session();
    const RecordingPhase phase = session ? session->state().phase : RecordingPhase::idle();
    HotKeyHUDContent content;
    content.stage = HotKeyHUDStage::forTake(phase, controller.automaticInsertionOutcome(),
                                            controller.failurePresentation(),
                                            session ? session->usesOnlineSpeech() : false);
    content.target = controller.automaticInsertionTargetName();
    content.detail = detailText(content.stage, controller, settings, settings.activeMicName());
    content.finishHint = finishHintText(settings);
    content.result = controller.lastResult();
    content.canPaste = controller.canPaste();
    if (const auto& kept = controller.keptUpload()) {
        content.keptUploadOffered = true;
        content.keptUploadSending = kept->sending;
        if (kept->failure) {
            // Why the last "Send again" failed replaces the take's own message.
            content.detail = kept->failure->errorDescription();
        }
    }
    return content;
}

std::string HotKeyHUDContent::detailText(const HotKeyHUDStage& stage,
                                         const QuickDictationController& controller,
                                         const SettingsViewModel& settings,
                                         const std::optional<std::string>& microphoneName) {
    using Kind = HotKeyHUDStage::Kind;
    switch (stage.kind()) {
    case Kind::listening:
        if (std::optional<std::string> notice = controller.engineNotice()) {
            return *notice;
        }
        return microphoneName.value_or("System microphone");
    case Kind::recordingAudio:
        return "No live words \u00B7 Finish sends the audio";
    case Kind::transcribing:
        return "Microphone off \u00B7 uploading your audio";
    case Kind::polishing:
        return settings.polishingEngineName() + " \u00B7 keep your field focused";
    case Kind::inserted:
    case Kind::pasteSent: {
        const std::shared_ptr<DictationSession>& session = controller.session();
        std::string line;
        if (std::optional<std::string> quoted = quotedFirstLine(controller.lastResult())) {
            line = *quoted;
        } else if (session) {
            line = session->state().cleanupSummary;
        }
        return withCaveat(session, std::move(line));
    }
    case Kind::copied:
        return withCaveat(controller.session(),
                          "The original field changed. Click it and press Ctrl+V.");
    case Kind::needsAccessibility:
        return withCaveat(controller.session(), "Your words are on the clipboard.");
    case Kind::idle:
    case Kind::paused:
    case Kind::inserting:
    case Kind::empty:
    case Kind::failed:
        break;
    }
    return controller.statusDetail(microphoneName);
}

std::string HotKeyHUDContent::finishHintText(const SettingsViewModel& settings) {
    const GlobalHotkeySettings& hotkey = settings.globalHotkey();
    const std::string shortcut = hotkey.shortcut().displayText();
    if (hotkey.triggerMode() == RecordingTriggerMode::hold) {
        return "Release " + shortcut;
    }
    return shortcut + " again";
}

std::optional<std::string>
HotKeyHUDContent::quotedFirstLine(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string_view all = *text;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i <= all.size()) {
        const std::size_t breakLength = i < all.size() ? lineBreakLength(all, i) : 1;
        if (breakLength == 0) {
            ++i;
            continue;
        }
        if (i > start) {
            return "\u201C" + std::string(all.substr(start, i - start)) + "\u201D";
        }
        i += breakLength;
        start = i;
    }
    return std::nullopt;
}

} // namespace orlune
