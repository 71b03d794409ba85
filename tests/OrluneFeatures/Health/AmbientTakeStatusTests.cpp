#include "OrluneFeatures/Health/AmbientTakeStatus.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using Ambient = AmbientVoiceStatus::Phase;
using Status = CaptureHealth::Status;
using Pause = CaptureHealth::PauseReason;
using Stall = CaptureHealth::StallReason;

TEST(AmbientTakeStatusTests, TheLineOfEachPhaseAndHealth) {
    const Date started = Date::fromSecondsSinceReferenceDate(800'000'000);
    struct Case {
        RecordingPhase phase;
        Status health;
        std::optional<Ambient> shown;
        const char* line;
    };
    const Case cases[] = {
        {RecordingPhase::listening(), Status::healthy(), Ambient::recording,
         "Listening - Finish when you're done"},
        {RecordingPhase::listening(), Status::stalled(Stall::noAudio), Ambient::stalled,
         "No audio for 5 s"},
        {RecordingPhase::listening(), Status::stalled(Stall::noWords), Ambient::stalled,
         "No words for 20 s"},
        // A pause the monitor has not seen yet still reads as listening health.
        {RecordingPhase::listening(), Status::paused(Pause::interruption), Ambient::recording,
         "Listening - Finish when you're done"},
        {RecordingPhase::paused(), Status::paused(Pause::byYou), Ambient::paused,
         "Paused - tap Resume"},
        {RecordingPhase::paused(), Status::healthy(), Ambient::paused, "Paused - tap Resume"},
        {RecordingPhase::paused(), Status::stalled(Stall::noAudio), Ambient::paused,
         "Paused - tap Resume"},
        {RecordingPhase::paused(), Status::paused(Pause::interruption), Ambient::paused,
         "Paused by a call or another app"},
        {RecordingPhase::paused(), Status::paused(Pause::microphoneDisconnected), Ambient::paused,
         "Microphone disconnected"},
        {RecordingPhase::paused(), Status::paused(Pause::mediaServicesReset), Ambient::paused,
         "The audio system restarted"},
        {RecordingPhase::transcribing(), Status::stalled(Stall::noAudio), Ambient::transcribing,
         "Transcribing your words"},
        {RecordingPhase::finalizing(), Status::healthy(), Ambient::polishing, "Saving your words"},
        {RecordingPhase::idle(), Status::healthy(), std::nullopt, ""},
        {RecordingPhase::done(), Status::healthy(), std::nullopt, ""},
        {RecordingPhase::failed(OrluneError::noSpeechDetected()), Status::healthy(), std::nullopt,
         ""},
    };
    for (const Case& c : cases) {
        const auto status = AmbientTakeStatus::forTake(c.phase, c.health, started);
        const std::string what = c.phase.description() + " " + c.health.description();
        ASSERT_EQ(status.has_value(), c.shown.has_value()) << what;
        if (!status) {
            continue;
        }
        EXPECT_EQ(*status, AmbientVoiceStatus::fromStart(*c.shown, started, c.line)) << what;
    }
}

TEST(AmbientTakeStatusTests, NothingBeforeTheTakeHasAStart) {
    for (const RecordingPhase& phase :
         {RecordingPhase::listening(), RecordingPhase::paused(), RecordingPhase::transcribing(),
          RecordingPhase::finalizing()}) {
        EXPECT_FALSE(AmbientTakeStatus::forTake(phase, Status::healthy(), std::nullopt))
            << phase.description();
    }
}

} // namespace
} // namespace orlune
