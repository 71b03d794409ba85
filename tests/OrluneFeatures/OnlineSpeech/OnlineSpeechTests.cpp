#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneFeatures/OnlineSpeech/OnlineSpeechCaptureFixture.hpp"
#include "OrluneFeatures/OnlineSpeech/OnlineSpeechPresentation.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace orlune {
namespace {

using Mode = OnlineSpeechCaptureFixture::Mode;
using E = TranscriptEvent;

struct Drained {
    std::vector<TranscriptEvent> events;
    std::exception_ptr error;
    bool ended = false;
};

Task<void> drain(Stream<TranscriptEvent> stream, std::shared_ptr<Drained> out) {
    try {
        while (auto event = co_await stream.next()) {
            out->events.push_back(*event);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->ended = true;
}

struct FixtureRig {
    ManualExecutor executor;
    std::shared_ptr<OnlineSpeechCaptureFixture> fixture;
    std::shared_ptr<Drained> out = std::make_shared<Drained>();
    Handle<void> reader;

    FixtureRig(Mode mode, Duration uploadDelay = {})
        : fixture(std::make_shared<OnlineSpeechCaptureFixture>(executor, mode, "the words",
                                                               uploadDelay)) {}
    ~FixtureRig() {
        reader.cancel();
        executor.advanceBy(Duration::seconds(10'000));
    }
    void start() {
        reader = spawn(executor, drain(fixture->transcribe("en-US"), out));
        executor.runUntilIdle();
    }
};

TEST(OnlineSpeechTests, Texts) {
    EXPECT_TRUE(std::string_view(OnlineSpeechPresentation::notice)
                    .starts_with("Online speech is optional and off by default."));
    EXPECT_TRUE(std::string_view(OnlineSpeechPresentation::notice)
                    .ends_with("Provider charges and retention policies may apply."));
    EXPECT_EQ(std::string_view(OnlineSpeechPresentation::uploadNotKeptMessage),
              "The upload recording was not kept. Try Again records a new take; it does not "
              "resend this audio. No other speech engine was used.");
    const std::string_view hint = OnlineSpeechPresentation::azureSpeechHint;
    EXPECT_NE(hint.find("cognitiveservices.azure.com"), std::string_view::npos);
    EXPECT_NE(hint.find("openai.azure.com"), std::string_view::npos);
    EXPECT_EQ(fromRaw<Mode>("recording"), Mode::recording);
    EXPECT_EQ(fromRaw<Mode>("error"), Mode::error);
    EXPECT_EQ(fromRaw<Mode>("Result"), std::nullopt);
    EXPECT_EQ(rawValue(Mode::upload), "upload");
}

TEST(OnlineSpeechTests, RecordingWaitsForTheStop) {
    FixtureRig rig(Mode::recording);
    EXPECT_EQ(rig.fixture->engine(), TranscriptionEngine::onlineAPI);
    rig.start();
    rig.executor.advanceBy(Duration::seconds(60));
    EXPECT_TRUE(rig.out->events.empty());
    rig.fixture->requestStop();
    rig.fixture->requestStop(); // no further effect
    rig.executor.runUntilIdle();
    EXPECT_EQ(rig.out->events, (std::vector{E::transcribing(), E::finalized("the words")}));
    EXPECT_TRUE(rig.out->ended);
    EXPECT_FALSE(rig.out->error);
}

TEST(OnlineSpeechTests, AStopBeforeTheTakeIsKeptForIt) {
    FixtureRig rig(Mode::recording);
    rig.fixture->requestStop();
    rig.start();
    EXPECT_EQ(rig.out->events, (std::vector{E::transcribing(), E::finalized("the words")}));
}

TEST(OnlineSpeechTests, ResultAfterTheUploadDelay) {
    FixtureRig instant(Mode::result);
    instant.start();
    EXPECT_EQ(instant.out->events, (std::vector{E::transcribing(), E::finalized("the words")}));
    EXPECT_TRUE(instant.out->ended);

    FixtureRig delayed(Mode::result, Duration::seconds(2));
    delayed.start();
    EXPECT_EQ(delayed.out->events, std::vector{E::transcribing()});
    delayed.executor.advanceBy(Duration::seconds(2));
    EXPECT_EQ(delayed.out->events.size(), 2U);
}

TEST(OnlineSpeechTests, ErrorEndsWithTheNetworkError) {
    FixtureRig rig(Mode::error);
    rig.start();
    EXPECT_EQ(rig.out->events, std::vector{E::transcribing()});
    ASSERT_TRUE(rig.out->error);
    try {
        std::rethrow_exception(rig.out->error);
    } catch (const OnlineTranscriptionError& error) {
        EXPECT_EQ(error.kind(), OnlineTranscriptionError::Kind::network);
        EXPECT_EQ(error.errorDescription(),
                  "Could not reach the transcription API. Check your connection.");
    }
}

TEST(OnlineSpeechTests, UploadStaysUntilTheReaderGivesUp) {
    FixtureRig rig(Mode::upload);
    rig.start();
    rig.executor.advanceBy(Duration::seconds(599));
    EXPECT_EQ(rig.out->events, std::vector{E::transcribing()});
    rig.reader.cancel();
    rig.executor.runUntilIdle();
    rig.executor.advanceBy(Duration::seconds(10));
    EXPECT_EQ(rig.out->events, std::vector{E::transcribing()}); // no finalized event

    FixtureRig patient(Mode::upload);
    patient.start();
    patient.executor.advanceBy(OnlineSpeechCaptureFixture::kUploadStage);
    EXPECT_EQ(patient.out->events.size(), 2U);
}

} // namespace
} // namespace orlune
