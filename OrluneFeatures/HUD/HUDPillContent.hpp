#pragma once

#include "Core/Base/Date.hpp"
#include "OrluneFeatures/HUD/HotKeyHUDContent.hpp"

#include <optional>
#include <string>

namespace orlune {

// What the HUD's pill shows for a content at a moment: the orb, the headline and second line,
// the waveform and the trailing item. A plain value derived from the content, the run's start
// and the time now.
struct HUDPillContent {
    // What the orb at the pill's leading end draws.
    enum class Orb {
        microphone, // idle, listening, recordingAudio
        pause,
        processing, // a spinning arc
        success,    // a check mark: a confirmed insertion and the other deliveries
        pasteSent,  // a sent paste is not a confirmed insertion: an arrow, no check mark
        failure,    // an exclamation mark
    };
    enum class Waveform { none, live, processing };
    // keptUpload: "Send again" and "Discard" for the recording a failed upload kept.
    enum class Trailing { none, finishButton, escapeHint, keptUpload };

    // 0 capturing, 1 paused, 2 processing, 3 delivered, 4 failure: the pill's identity.
    int phase = 0;
    Orb orb = Orb::microphone;
    std::string headline;
    std::string secondLine;
    Waveform waveform = Waveform::none;
    double waveformOpacity = 1;
    Trailing trailing = Trailing::none;
    // Under the finish button ("<hint> · Esc discards"), or alone while processing.
    std::string hintLine;
    // The finish button's tooltip.
    std::string finishToolTip;
    // The second line shows a running time, redrawn every second.
    bool ticks = false;
    // The second line is shown whole, on as many lines as it needs (a failure whose recording
    // waits to be sent again explains what the two buttons do).
    bool wrapsSecondLine = false;
    // The kept recording is being sent: its two buttons wait.
    bool keptUploadBusy = false;

    static constexpr const char* kFinishLabel = "Finish and paste";

    static HUDPillContent make(const HotKeyHUDContent& content,
                               const std::optional<Date>& startedAt, Date now);
    static Orb orbFor(const HotKeyHUDStage& stage);
    static int phaseFor(const HotKeyHUDStage& stage);

    bool operator==(const HUDPillContent&) const = default;
};

} // namespace orlune
