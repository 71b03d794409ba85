#include "Core/Errors/OrluneError.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

TEST(OrluneError, DescriptionsAreExact) {
    const std::pair<OrluneError, const char*> cases[] = {
        {OrluneError::transcriberUnavailable("no model"),
         "Speech recognition is unavailable: no model"},
        {OrluneError::modelAssetMissing("en-US"),
         "The on-device speech model for en-US isn\u2019t installed yet."},
        {OrluneError::cleanupFailed(""), "Cleanup couldn\u2019t finish: "},
        {OrluneError::storeFailed("disk full"), "Couldn\u2019t save: disk full"},
        {OrluneError::microphonePermissionDenied(),
         "Microphone access is off. Enable it in Settings to dictate."},
        {OrluneError::cancelled(), "Cancelled."},
        {OrluneError::recordingInterrupted(), "Recording was interrupted."},
        {OrluneError::noSpeechDetected(),
         "No speech was picked up. Check your microphone and try again."},
        {OrluneError::audioInputProducedNothing(),
         "Your microphone didn\u2019t send any audio. Pick a different input in Settings."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.errorDescription(), text);
        EXPECT_STREQ(error.what(), text);
    }
}

TEST(OrluneError, EqualityComparesCaseAndPayload) {
    EXPECT_NE(OrluneError::transcriberUnavailable("x"), OrluneError::cleanupFailed("x"));
    EXPECT_EQ(OrluneError::storeFailed("x"), OrluneError::storeFailed("x"));
    EXPECT_NE(OrluneError::storeFailed("x"), OrluneError::storeFailed("y"));
    EXPECT_EQ(OrluneError::cancelled(), OrluneError::cancelled());
    EXPECT_NE(OrluneError::cancelled(), OrluneError::noSpeechDetected());
}

} // namespace
} // namespace orlune
