#pragma once

#include "OrluneFeatures/Session/RecordingFailurePresentation.hpp"
#include "OrluneFeatures/Session/RecordingPhase.hpp"

#include <optional>
#include <string>

namespace orlune {

class QuickDictationController;

// What the in-window recording card shows of the quick-dictation controller: the status dot,
// the waveform's source, the status line with at most one second line, and the button beside
// cancel. A plain value derived from the controller each time it changes.
struct RecordingOverlayContent {
    // What the card is derived from.
    struct Inputs {
        // None: no session.
        std::optional<RecordingPhase> phase;
        bool online = false;
        std::optional<RecordingFailurePresentation> failure;
        std::string displayText;
        bool busy = false;
        std::string cleanupSummary;
        std::optional<std::string> microphoneName;
        std::optional<std::string> engineNotice;
        std::string finishActionTitle = "Finish";
        // The recording the failed upload kept is offered to be sent again.
        bool offersKeptUpload = false;
        bool sendingKeptUpload = false;
        // Why the last "Send again" failed.
        std::optional<std::string> keptUploadFailure;

        static Inputs from(const QuickDictationController& controller,
                           std::optional<std::string> microphoneName,
                           std::optional<std::string> engineNotice, std::string finishActionTitle);
    };

    enum class SecondLine { none, failureMessage, engineNotice, cleanupSummary };
    enum class Button {
        finish,     // finishes the take: the finish title with "stop.fill"
        done,       // closes the card: "Done" with "checkmark"
        progress,   // a progress indicator in its place
        keptUpload, // "Send again" and "Discard" for the recording a failed upload kept
    };

    bool dotRecording = false; // the danger colour, else muted
    double dotOpacity = 0.4;
    bool liveWaveform = false;
    std::string statusLine;
    bool statusIsFailure = false;
    int statusMaxLines = 1;
    SecondLine secondLineKind = SecondLine::none;
    std::string secondLine;
    Button button = Button::done;
    std::string buttonTitle = "Done";
    std::string buttonSymbol = "checkmark";
    // The progress indicator's spoken label.
    std::string progressLabel;
    int minimumWidth = 380;
    int idealWidth = 540;

    static constexpr int kMaximumWidth = 640;
    // A name longer than this is left out of "Listening… · <name>".
    static constexpr std::size_t kMicrophoneNameLimit = 18;

    static RecordingOverlayContent make(const Inputs& inputs);

    bool operator==(const RecordingOverlayContent&) const = default;
};

} // namespace orlune
