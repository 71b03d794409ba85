#pragma once

#include "Core/Engines/SpeechEngineKind.hpp"
#include "OrluneFeatures/HUD/AutomaticInsertionOutcome.hpp"
#include "OrluneFeatures/Session/RecordingFailurePresentation.hpp"
#include "OrluneFeatures/Session/RecordingPhase.hpp"
#include "OrluneSpeech/Permissions/DictationPermission.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orlune {

class QuickDictationController;

// What the tray panel reads of the quick dictation, the permission and the settings at one
// moment. A plain value.
struct MenuBarPanelInputs {
    // The phase of the controller's session; none without a session.
    std::optional<RecordingPhase::Kind> phase;
    bool usesOnlineSpeech = false;
    DictationPermission permission = DictationPermission::authorized;
    bool isBusy = false;
    std::optional<std::string> lastResult;
    std::string displayText;
    // The session state's summary; empty without a session.
    std::string cleanupSummary;
    std::optional<RecordingFailurePresentation> failure;
    std::optional<std::string> engineNotice;
    AutomaticInsertionOutcome outcome = AutomaticInsertionOutcome::idle;
    bool needsAccessibilityForPaste = false;
    bool canPaste = false;
    // A failed upload's recording is kept, and whether it is being sent again.
    bool keptUpload = false;
    bool keptUploadSending = false;
    std::string statusTitle;
    // Computed with `activeMicName`.
    std::string statusDetail;
    std::string shortcutHint;
    SpeechEngineKind speechEngine = SpeechEngineKind::appleSpeechAnalyzer;
    // The selected engine can run on this machine.
    bool usesLiveEngine = true;
    std::optional<std::string> activeMicName;

    // Reads the controller (main thread) with the monitor's permission and the two values the
    // application passes.
    static MenuBarPanelInputs read(const QuickDictationController& controller,
                                   DictationPermission permission, bool usesLiveEngine,
                                   std::optional<std::string> activeMicName);

    bool operator==(const MenuBarPanelInputs&) const = default;
};

// Everything the tray panel shows, derived from its inputs. Pure: the panel's widgets only draw
// what this says.
struct MenuBarPanelContent {
    enum class Tint {
        accent,
        danger,
        warning,
    };

    // The capsule at the header's trailing edge.
    struct StatusPill {
        std::string text;
        Tint dot = Tint::accent;
        Tint label = Tint::accent;
        bool operator==(const StatusPill&) const = default;
    };

    // The large button that starts and finishes the take.
    struct RecordButton {
        std::string symbol;
        std::string title;
        std::string subtitle;
        bool enabled = true;
        std::string accessibilityLabel;
        std::string accessibilityHint;
        // The waveform follows the live input; otherwise it is flat.
        bool liveWaveform = false;
        bool operator==(const RecordButton&) const = default;
    };

    static constexpr const char* kDictateTitle = "Dictate, then copy";
    static constexpr const char* kStopLabel = "Stop dictation";

    StatusPill pill;
    // The denied permission the notice explains; none while not denied.
    std::optional<DictationPermission> permissionNotice;
    RecordButton recordButton;
    // Hidden while the take is busy.
    std::optional<std::string> shortcutHint;

    // The message area: the failure alone, or the other sections under their own conditions.
    std::optional<RecordingFailurePresentation> failure;
    std::optional<std::string> engineNotice;
    std::optional<std::string> resultText;
    // The text the reshape section works on.
    std::optional<std::string> reshapeText;
    std::optional<std::string> cleanupSummary;
    // The delivery's outcome; while a kept recording is sent again, that.
    std::optional<std::string> statusLine;
    bool accessibilityNotice = false;
    // The failure offers "Send again" and "Discard" for the recording it kept.
    bool keptUploadActions = false;

    // The result actions: Copy while there is a result, Paste only while it can be pasted.
    std::optional<std::string> result;
    bool paste = false;

    static MenuBarPanelContent make(const MenuBarPanelInputs& inputs);

    // The scroll area's height for the heights of every screen's available area: 460 without
    // a screen or when the smallest is above 640, else the smallest less 180 and at least 44.
    static double scrollHeight(const std::vector<double>& availableHeights);

    static std::string title(const MenuBarPanelInputs& inputs);
    static std::string subtitle(const MenuBarPanelInputs& inputs);
    static bool isDenied(DictationPermission permission);

    bool operator==(const MenuBarPanelContent&) const = default;
};

} // namespace orlune
