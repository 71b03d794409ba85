#include "OrluneFeatures/Session/RecordingFailureMapper.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using P = DictationPermission;

TEST(FailurePresentationTests, Table) {
    struct Row {
        OrluneError error;
        P permission;
        bool online;
        RecordingFailurePresentation expected;
    };
    const Row rows[] = {
        {OrluneError::transcriberUnavailable("Upload refused."),
         P::authorized,
         true,
         {"Online transcription failed", "Upload refused.", false}},
        {OrluneError::microphonePermissionDenied(),
         P::microphoneDenied,
         false,
         {"Microphone access is off",
          "No sound server answers, or none offers a microphone. Connect one, then dictate "
          "again.",
          true}},
        {OrluneError::microphonePermissionDenied(),
         P::speechDenied,
         true,
         {"Speech access is off",
          "The system speech engine cannot run here. Pick another engine in Settings \u203A "
          "Dictation.",
          true}},
        {OrluneError::microphonePermissionDenied(),
         P::authorized,
         false,
         {"Permission needed",
          "Orlune needs a microphone and a speech engine that can run here to dictate.", true}},
        {OrluneError::microphonePermissionDenied(),
         P::undetermined,
         false,
         {"Permission needed",
          "Orlune needs a microphone and a speech engine that can run here to dictate.", true}},
        {OrluneError::modelAssetMissing("en-GB"),
         P::microphoneDenied,
         false,
         {"Speech model not ready",
          "The on-device model for en-GB isn\u2019t installed yet. Try again in a moment.", false}},
        {OrluneError::noSpeechDetected(),
         P::authorized,
         true,
         {"I didn\u2019t catch anything",
          "No speech came through. Check the right microphone is selected and that it isn\u2019t "
          "muted, then try again.",
          false}},
        {OrluneError::audioInputProducedNothing(),
         P::authorized,
         false,
         {"No audio from your microphone",
          "The microphone didn\u2019t send any sound at all. Choose a different input in "
          "Settings, or check nothing else is using it, then try again.",
          false}},
        {OrluneError::recordingInterrupted(),
         P::authorized,
         false,
         {"Recording was interrupted",
          "A call, another app, or unplugging your mic stopped recording. Start a new dictation "
          "to try again.",
          false}},
        {OrluneError::transcriberUnavailable("The model is loading"),
         P::authorized,
         false,
         {"Speech engine isn't ready",
          "The model is loading. Try again in a moment, or pick another engine in Settings.",
          false}},
        // A reason that is a sentence keeps its one full stop.
        {OrluneError::transcriberUnavailable("Download and prepare Moonshine in Settings first."),
         P::authorized,
         false,
         {"Speech engine isn't ready",
          "Download and prepare Moonshine in Settings first. Try again in a moment, or pick "
          "another engine in Settings.",
          false}},
        {OrluneError::cleanupFailed("Timed out"),
         P::authorized,
         true,
         {"Couldn't polish that take",
          "Timed out. Your spoken words were kept. Copy them, or try again.", false}},
        {OrluneError::storeFailed("disk full"),
         P::speechDenied,
         false,
         {"Couldn't save that recording",
          "disk full. Free up some space on this device, then try again.", false}},
        // A failure that is not a full disk is not told to free space.
        {OrluneError::storeFailed("saving the dictation: the library's shared-memory file "
                                  "(\"-shm\", beside it) could not be opened or grown (4874)"),
         P::authorized,
         false,
         {"Couldn't save that recording",
          "saving the dictation: the library's shared-memory file (\"-shm\", beside it) could "
          "not be opened or grown (4874). Try again; if it keeps failing, check the library's "
          "folder.",
          false}},
        {OrluneError::cancelled(),
         P::authorized,
         true,
         {"Recording stopped", "Nothing was saved. Start again when you are ready.", false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected.title);
        EXPECT_EQ(RecordingFailureMapper::presentation(row.error, row.permission, row.online),
                  row.expected);
    }
}

TEST(FailurePresentationTests, ReasonsAreInsertedAsTheyAre) {
    const OrluneError empty = OrluneError::transcriberUnavailable("");
    EXPECT_EQ(RecordingFailureMapper::presentation(empty, P::authorized, true).message, "");
    EXPECT_TRUE(RecordingFailureMapper::presentation(empty, P::authorized, false)
                    .message.starts_with(". Try again in a moment"));
}

} // namespace
} // namespace orlune
