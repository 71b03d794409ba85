/*
 * Feeds signals to a capture health monitor and checks the alert that each call gives back as well
 * as the status it leaves behind. The test passes the time of each signal in seconds, so limits of
 * 5 s and 20 s, and an hour of ticks, are checked without waiting. The monitor keeps its state
 * between calls, so the signals within a test depend on their order, and the times run forward. An
 * apply() that tests false gave no alert.
 */
#include "OrluneFeatures/Health/CaptureHealth.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using H = CaptureHealth;
using Alert = H::Alert;
using Signal = H::Signal;
using Status = H::Status;
using Pause = H::PauseReason;

Date at(double seconds) {
    return Date::fromSecondsSinceReferenceDate(seconds);
}

TEST(CaptureHealthTests, LabelsAndDescriptions) {
    EXPECT_EQ(H::label(Pause::interruption), "Paused by a call or another app");
    EXPECT_EQ(H::label(Pause::microphoneDisconnected), "Microphone disconnected");
    EXPECT_EQ(H::label(Pause::mediaServicesReset), "The audio system restarted");
    EXPECT_EQ(H::label(Pause::byYou), "Paused");
    EXPECT_EQ(H::label(H::StallReason::noAudio), "No audio for 5 s");
    EXPECT_EQ(H::label(H::StallReason::noWords), "No words for 20 s");
    EXPECT_EQ(Status::paused(Pause::byYou).description(), "paused(byYou)");
    EXPECT_EQ(Status::stalled(H::StallReason::noWords).description(), "stalled(noWords)");
    EXPECT_EQ(Status::healthy().description(), "healthy");
}

TEST(CaptureHealthTests, SilenceAfterAudioStallsAtFiveSecondsAndTheNextBufferResumes) {
    H health(true);
    EXPECT_FALSE(health.apply(Signal::audioBuffers(3), at(0)));
    // The silence is counted from the buffer at 0, so 4.999 s is still healthy and exactly 5.0 s
    // is a stall: the limit itself counts as reached.
    EXPECT_FALSE(health.apply(Signal::tick(), at(4.999)));
    EXPECT_EQ(health.apply(Signal::tick(), at(5.0)), Alert::stopped("No audio for 5 s"));
    EXPECT_EQ(health.status, Status::stalled(H::StallReason::noAudio));
    EXPECT_FALSE(health.apply(Signal::tick(), at(9))); // a stalled status is not re-examined
    // The number is a running count, and 3 was already reported at 0. Capture has to raise it,
    // here to 4, before the stall ends.
    EXPECT_FALSE(health.apply(Signal::audioBuffers(3), at(10))); // not a new buffer
    EXPECT_EQ(health.apply(Signal::audioBuffers(4), at(11)), Alert::resumed());
    EXPECT_EQ(health.status, Status::healthy());
    EXPECT_EQ(health.lastAudioAt, at(11));
}

TEST(CaptureHealthTests, ATakeWhoseAudioNeverStartedNeverStallsForLackOfAudio) {
    H health(true);
    // Without a first buffer there is no moment to count the silence from, so an hour of ticks
    // leaves the status healthy.
    for (double t = 0; t < 3600; t += 1) {
        ASSERT_FALSE(health.apply(Signal::tick(), at(t)));
    }
    EXPECT_EQ(health.status, Status::healthy());
}

TEST(CaptureHealthTests, SpeechWithoutWordsStallsUnlessTheEngineHasNoLiveWords) {
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "live words" : "online engine");
        H health(live);
        health.apply(Signal::speechHeard(), at(0));
        // Had this moved the start to 10, the tick at 20 would see 10 s without words and raise no
        // alert.
        health.apply(Signal::speechHeard(), at(10)); // keeps the first moment
        EXPECT_FALSE(health.apply(Signal::tick(), at(19.9)));
        const auto alert = health.apply(Signal::tick(), at(20));
        if (live) {
            EXPECT_EQ(alert, Alert::stopped("No words for 20 s"));
            EXPECT_EQ(health.apply(Signal::wordsChanged(), at(21)), Alert::resumed());
        } else {
            EXPECT_FALSE(alert);
            EXPECT_FALSE(health.apply(Signal::tick(), at(500)));
        }
        EXPECT_EQ(health.status, Status::healthy());
    }
}

TEST(CaptureHealthTests, PausesByTheUserAreSilentAndSystemPausesAlert) {
    H health(true);
    EXPECT_FALSE(health.apply(Signal::paused(Pause::byYou), at(0)));
    EXPECT_EQ(health.status, Status::paused(Pause::byYou));
    EXPECT_FALSE(health.apply(Signal::listening(), at(1))); // recovers silently
    EXPECT_EQ(health.status, Status::healthy());

    EXPECT_EQ(health.apply(Signal::paused(Pause::interruption), at(2)),
              Alert::stopped("Paused by a call or another app"));
    EXPECT_FALSE(health.apply(Signal::paused(Pause::interruption), at(3))); // no second alert
    // A change from one system pause to another alerts again, because the reason is new; the
    // repeated reason above did not.
    EXPECT_EQ(health.apply(Signal::paused(Pause::microphoneDisconnected), at(4)),
              Alert::stopped("Microphone disconnected"));
    EXPECT_EQ(health.apply(Signal::listening(), at(5)), Alert::resumed());
    EXPECT_FALSE(health.apply(Signal::listening(), at(6)));

    // From a user pause to a system pause: no alert either.
    health.apply(Signal::paused(Pause::byYou), at(7));
    EXPECT_FALSE(health.apply(Signal::paused(Pause::mediaServicesReset), at(8)));
}

TEST(CaptureHealthTests, ResumingRestartsTheSilenceClock) {
    H health(true);
    health.apply(Signal::audioBuffers(1), at(0));
    health.apply(Signal::paused(Pause::byYou), at(1));
    // Silence now counts from 60. Counted from the buffer at 0, the tick at 60 would already
    // stall; instead 64.9 is 4.9 s in and 65 reaches the limit.
    health.apply(Signal::listening(), at(60));
    EXPECT_FALSE(health.apply(Signal::tick(), at(60)));
    EXPECT_FALSE(health.apply(Signal::tick(), at(64.9)));
    EXPECT_TRUE(health.apply(Signal::tick(), at(65)));
}

} // namespace
} // namespace orlune
