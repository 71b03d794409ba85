#include "OrluneFeatures/HUD/RecordingOverlayContent.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using In = RecordingOverlayContent::Inputs;
using B = RecordingOverlayContent::Button;
using L = RecordingOverlayContent::SecondLine;
using P = RecordingPhase;

In inputs(std::optional<P> phase, bool busy, bool online = false) {
    In in;
    in.phase = std::move(phase);
    in.busy = busy;
    in.online = online;
    return in;
}

TEST(RecordingOverlayContentTests, StatusLines) {
    const RecordingFailurePresentation failure{"Microphone is busy", "Another app has it.", false};
    struct Case {
        const char* name;
        In in;
        std::string status;
    };
    In failed = inputs(P::failed(OrluneError::recordingInterrupted()), false);
    failed.failure = failure;
    In words = inputs(P::listening(), true);
    words.displayText = "remind me";
    In shortName = inputs(P::listening(), true);
    shortName.microphoneName = "Headset";
    In longName = inputs(P::listening(), true);
    longName.microphoneName = "Built-in Audio Stereo 1";
    In pausedEmpty = inputs(P::paused(), true);
    const Case cases[] = {
        {"no session", inputs(std::nullopt, false), "Ready"},
        {"failure", failed, "Microphone is busy"},
        {"transcribing", inputs(P::transcribing(), true),
         "Uploading \u00B7 transcribing audio\u2026"},
        {"finalizing", inputs(P::finalizing(), true), "Polishing\u2026"},
        {"online listening", inputs(P::listening(), true, true),
         "Recording \u00B7 Finish or the one-hour limit sends audio"},
        {"words", words, "remind me"},
        {"done", inputs(P::done(), false), "Ready"},
        {"short microphone", shortName, "Listening\u2026 \u00B7 Headset"},
        {"long microphone", longName, "Listening\u2026"},
        {"no microphone", inputs(P::listening(), true), "Listening\u2026"},
        {"paused before words", pausedEmpty, "Listening\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingOverlayContent card = RecordingOverlayContent::make(c.in);
        EXPECT_EQ(card.statusLine, c.status);
        EXPECT_EQ(card.statusIsFailure, c.in.failure.has_value());
    }
}

TEST(RecordingOverlayContentTests, SecondLines) {
    const RecordingFailurePresentation failure{"Upload failed", "The server did not answer.",
                                               false};
    struct Case {
        const char* name;
        In in;
        L kind;
        std::string text;
    };
    In onlineFailure = inputs(P::failed(OrluneError::recordingInterrupted()), false, true);
    onlineFailure.failure = failure;
    In localFailure = onlineFailure;
    localFailure.online = false;
    localFailure.cleanupSummary = "Removed filler words";
    In noticeDuringTake = inputs(P::listening(), true);
    noticeDuringTake.engineNotice = "Parakeet is downloading; using the system engine";
    noticeDuringTake.cleanupSummary = "Removed filler words";
    In noticeAfter = noticeDuringTake;
    noticeAfter.phase = P::done();
    noticeAfter.busy = false;
    const Case cases[] = {
        {"online failure", onlineFailure, L::failureMessage, "The server did not answer."},
        {"local failure", localFailure, L::cleanupSummary, "Removed filler words"},
        {"notice during the take", noticeDuringTake, L::engineNotice,
         "Parakeet is downloading; using the system engine"},
        {"summary after the take", noticeAfter, L::cleanupSummary, "Removed filler words"},
        {"nothing", inputs(std::nullopt, false), L::none, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingOverlayContent card = RecordingOverlayContent::make(c.in);
        EXPECT_EQ(card.secondLineKind, c.kind);
        EXPECT_EQ(card.secondLine, c.text);
    }
}

TEST(RecordingOverlayContentTests, DotWidthAndButton) {
    struct Case {
        const char* name;
        In in;
        bool recording;
        double opacity;
        B button;
        std::string title;
        int minimum;
        int ideal;
    };
    In notes = inputs(P::listening(), true);
    notes.finishActionTitle = "Finish & Add";
    const Case cases[] = {
        {"no session", inputs(std::nullopt, false), false, 0.4, B::done, "Done", 380, 540},
        {"listening", notes, true, 1, B::finish, "Finish & Add", 380, 540},
        {"online listening", inputs(P::listening(), true, true), true, 1, B::finish, "Finish", 640,
         640},
        // Paused is still a take: its button finishes it.
        {"paused", inputs(P::paused(), true), false, 1, B::finish, "Finish", 380, 540},
        {"transcribing", inputs(P::transcribing(), true), false, 1, B::progress, "Done", 380, 540},
        {"done", inputs(P::done(), false), false, 0.4, B::done, "Done", 380, 540},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingOverlayContent card = RecordingOverlayContent::make(c.in);
        EXPECT_EQ(card.dotRecording, c.recording);
        EXPECT_EQ(card.dotOpacity, c.opacity);
        EXPECT_EQ(card.liveWaveform, c.recording);
        EXPECT_EQ(card.button, c.button);
        EXPECT_EQ(card.buttonTitle, c.title);
        EXPECT_EQ(card.minimumWidth, c.minimum);
        EXPECT_EQ(card.idealWidth, c.ideal);
    }
    EXPECT_EQ(RecordingOverlayContent::make(inputs(P::transcribing(), true)).progressLabel,
              "Transcribing audio");
    EXPECT_EQ(RecordingOverlayContent::make(inputs(P::finalizing(), true)).progressLabel,
              "Polishing");
}

TEST(RecordingOverlayContentTests, AKeptRecordingIsOfferedInTheButtonsPlace) {
    In failed = inputs(P::failed(OrluneError::transcriberUnavailable("offline")), false, true);
    failed.failure =
        RecordingFailurePresentation{"Upload failed", "Send again uploads it once more.", false};
    failed.offersKeptUpload = true;
    RecordingOverlayContent card = RecordingOverlayContent::make(failed);
    EXPECT_EQ(card.button, B::keptUpload);
    EXPECT_EQ(card.secondLine, "Send again uploads it once more.");

    // Being sent: a progress indicator, the two buttons wait.
    In sending = failed;
    sending.sendingKeptUpload = true;
    card = RecordingOverlayContent::make(sending);
    EXPECT_EQ(card.button, B::progress);
    EXPECT_EQ(card.progressLabel, "Sending again");

    // A failed send says why, in place of the take's own message.
    In refused = failed;
    refused.keptUploadFailure = "The service refused the key.";
    card = RecordingOverlayContent::make(refused);
    EXPECT_EQ(card.button, B::keptUpload);
    EXPECT_EQ(card.secondLineKind, L::failureMessage);
    EXPECT_EQ(card.secondLine, "The service refused the key.");

    // Discarded: the card only closes.
    failed.offersKeptUpload = false;
    EXPECT_EQ(RecordingOverlayContent::make(failed).button, B::done);
}

} // namespace
} // namespace orlune
