// The live streaming engine over the scripted recognizer and a scripted microphone, in virtual
// time: events of a take, its stop, its refusals and the hand-over to the fallback.

#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Audio/LiveAudioLevel.hpp"
#include "Core/Audio/PreferredAudioInput.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneSpeech/Capture/StreamingAudioCapture.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelFiles.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManager.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechTranscriber.hpp"
#include "tests/Support/Audio/FakeAudioEngine.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Speech/FakeStreamingRecognizer.hpp"
#include "tests/Support/Speech/TranscriptOutcome.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace orlune {

namespace {

using E = TranscriptEvent;
using Events = std::vector<TranscriptEvent>;
using Manager = StreamingSpeechModelManager;
using testsupport::FakeStreamingRecognizerKit;
using testsupport::StreamingRecognizerScript;

struct Outcome {
    Events events;
    std::exception_ptr error;
    bool ended = false;
};

Task<void> drain(Stream<TranscriptEvent> stream, std::shared_ptr<Outcome> outcome) {
    try {
        while (auto event = co_await stream.next()) {
            outcome->events.push_back(*event);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->ended = true;
}

std::string reasonOf(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const OrluneError& e) {
        return e.errorDescription();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<none>";
}

Task<bool> granted() {
    co_return true;
}
Task<bool> refused() {
    co_return false;
}

// A fallback that records what it was handed and ends its take when asked to stop.
class RecordingFallback final : public SpeechTranscribing {
public:
    using SpeechTranscribing::transcribe;
    TranscriptionEngine engine() const override { return TranscriptionEngine::appleSpeechAnalyzer; }
    Stream<TranscriptEvent> transcribe(std::string localeIdentifier,
                                       std::vector<std::string> words) override {
        auto [stream, events] = Stream<TranscriptEvent>::make();
        locale = localeIdentifier;
        vocabulary = words;
        events.yield(E::volatile_("system words"));
        continuation = events;
        return std::move(stream);
    }
    void beginRun() override { ++beginRuns; }
    void requestStop() override {
        ++stops;
        if (continuation) {
            continuation->yield(E::finalized("system words"));
            continuation->finish();
        }
    }

    std::string locale;
    std::vector<std::string> vocabulary;
    int beginRuns = 0;
    int stops = 0;
    std::optional<Continuation<TranscriptEvent>> continuation;
};

class StreamingSpeechTranscriberTest : public ::testing::Test {
protected:
    void SetUp() override {
        script_->files = requiredFiles(StreamingSpeechModel::nemotron);
        script_->finalText = "hello world.";
    }
    void TearDown() override { executor_.runUntilIdle(); }

    // Loads the model (downloading it with consent).
    void loadModel() {
        Handle<Manager::Recognizer> ready =
            spawn(executor_, models_->prepare(Manager::PrepareOptions{true}));
        executor_.runUntilIdle();
        ASSERT_TRUE(ready.get());
        script_->calls.clear();
    }

    std::shared_ptr<StreamingSpeechTranscriber>
    make(bool supported = true, std::function<Task<bool>()> microphone = granted,
         bool withFallback = true) {
        StreamingSpeechTranscriber::Parts parts;
        parts.model = StreamingSpeechModel::nemotron;
        parts.models = models_;
        parts.fallback = withFallback ? fallback_ : nullptr;
        parts.supported = supported;
        parts.requestMicrophone = std::move(microphone);
        parts.executor = &executor_;
        parts.makeCapture = [this](std::shared_ptr<LiveAudioTap> tap) {
            auto engine =
                std::make_unique<FakeAudioEngine>(AudioFormat::float32(16000, 1), engineLog_);
            engine_ = engine.get();
            ++capturesMade_;
            auto capture = std::make_unique<StreamingAudioCapture>(
                std::move(tap), nullptr, std::move(engine), &levels_, &preferred_);
            capture_ = capture.get();
            return capture;
        };
        return StreamingSpeechTranscriber::make(std::move(parts));
    }

    std::shared_ptr<Outcome> start(StreamingSpeechTranscriber& transcriber,
                                   std::string locale = "en-GB",
                                   std::vector<std::string> vocabulary = {}) {
        auto outcome = std::make_shared<Outcome>();
        spawn(executor_,
              drain(transcriber.transcribe(std::move(locale), std::move(vocabulary)), outcome));
        executor_.runUntilIdle();
        return outcome;
    }

    // Buffers of 0.1 s from the microphone at `level`, each taken in by the take.
    void speak(int buffers, float level = 0.1F) {
        for (int i = 0; i < buffers; ++i) {
            engine_->deliver(1600, level);
            executor_.runUntilIdle();
        }
    }

    ManualExecutor executor_;
    testsupport::TempDirectory data_{"streaming-take"};
    StreamingSpeechModelFiles files_{[path = data_.path()] { return path; }};
    std::shared_ptr<StreamingRecognizerScript> script_ =
        std::make_shared<StreamingRecognizerScript>();
    std::shared_ptr<Manager> models_ = Manager::make(
        {StreamingSpeechModel::nemotron, std::make_shared<FakeStreamingRecognizerKit>(script_),
         &files_, std::nullopt});
    std::shared_ptr<RecordingFallback> fallback_ = std::make_shared<RecordingFallback>();
    LiveAudioLevel levels_{32};
    PreferredAudioInput preferred_;
    std::shared_ptr<FakeAudioEngine::Log> engineLog_ = std::make_shared<FakeAudioEngine::Log>();
    FakeAudioEngine* engine_ = nullptr;
    StreamingAudioCapture* capture_ = nullptr;
    int capturesMade_ = 0;
};

TEST_F(StreamingSpeechTranscriberTest, PartialTextsThenTheFinalTextAfterTheStop) {
    loadModel();
    script_->partials = {"hello", "hello wor", "hello world"};
    const auto transcriber = make();
    EXPECT_EQ(transcriber->engine(), TranscriptionEngine::nemotron);
    transcriber->beginRun();
    const auto outcome = start(*transcriber, "en-GB", {"Orlune"});
    ASSERT_TRUE(engineLog_->tapInstalled);
    speak(3);
    EXPECT_FALSE(outcome->ended);
    transcriber->requestStop();
    executor_.runUntilIdle();

    EXPECT_TRUE(outcome->ended);
    EXPECT_FALSE(outcome->error) << reasonOf(outcome->error);
    EXPECT_EQ(outcome->events, (Events{E::volatile_("hello"), E::volatile_("hello wor"),
                                       E::volatile_("hello world"), E::finalized("hello world.")}));
    EXPECT_EQ(script_->calls, (std::vector<std::string>{"reset", "feed", "decode", "feed", "decode",
                                                        "feed", "decode", "finish", "reset"}));
    EXPECT_EQ(script_->framesFed, 4800);
    EXPECT_FALSE(models_->isDecoderInUse());
    EXPECT_FALSE(transcriber->isBusy());
    EXPECT_TRUE(fallback_->locale.empty());
}

TEST_F(StreamingSpeechTranscriberTest, ATakeThatNeverReachedSpeechEndsWithTheEmptyText) {
    loadModel();
    script_->finalText = "ghost words";
    const auto transcriber = make();
    const auto outcome = start(*transcriber);
    speak(4, 0.0F);
    transcriber->requestStop();
    executor_.runUntilIdle();
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(outcome->events, (Events{E::finalized("")}));
}

TEST_F(StreamingSpeechTranscriberTest, AProgressLineEveryTwentyFiveBuffers) {
    loadModel();
    for (const int buffers : {24, 25}) {
        SCOPED_TRACE(buffers);
        LogCapture capture;
        const auto transcriber = make();
        const auto outcome = start(*transcriber);
        speak(buffers);
        transcriber->requestStop();
        executor_.runUntilIdle();
        const auto lines = capture.records("audio");
        const auto progress = std::count_if(lines.begin(), lines.end(), [](const auto& r) {
            return r.message.rfind("fed ", 0) == 0;
        });
        EXPECT_EQ(progress, buffers == 25 ? 1 : 0);
        EXPECT_EQ(buffers == 25, capture.contains("audio", "fed 25 bufs / 40000 frames"));
        EXPECT_TRUE(capture.contains("speech", "capture started, consuming buffers (nemotron)"));
        EXPECT_TRUE(capture.contains("speech", "final transcript: 12 chars"));
    }
}

TEST_F(StreamingSpeechTranscriberTest, AStopBeforeTheTakeStartsStopsTheMicrophoneOnceItOpens) {
    loadModel();
    const auto transcriber = make();
    transcriber->beginRun();
    transcriber->requestStop();
    const auto outcome = start(*transcriber);
    EXPECT_TRUE(outcome->ended);
    EXPECT_EQ(capturesMade_, 1);
    EXPECT_EQ(engineLog_->removeTapCalls, 1);
    EXPECT_EQ(reasonOf(outcome->error),
              OrluneError::audioInputProducedNothing().errorDescription());
    EXPECT_EQ(script_->count("finish"), 1);
}

// The running take keeps its stop: a second transcribe must not take over the stop signal, or
// the first take's microphone would stay open.
TEST_F(StreamingSpeechTranscriberTest, ASecondTakeWhileOneRunsIsRefusedAndTheFirstStillStops) {
    loadModel();
    const auto transcriber = make();
    transcriber->beginRun();
    const auto first = start(*transcriber);
    transcriber->beginRun();
    const auto second = start(*transcriber);
    EXPECT_TRUE(second->ended);
    EXPECT_TRUE(second->events.empty());
    EXPECT_EQ(reasonOf(second->error),
              "Speech recognition is unavailable: Another transcription is still running.");
    speak(2);
    transcriber->requestStop();
    executor_.runUntilIdle();
    EXPECT_TRUE(first->ended);
    EXPECT_FALSE(first->error) << reasonOf(first->error);
    EXPECT_EQ(first->events.back(), E::finalized("hello world."));
    EXPECT_EQ(capturesMade_, 1);
    EXPECT_FALSE(transcriber->isBusy());
}

TEST_F(StreamingSpeechTranscriberTest, AConsumerThatStopsListeningClosesTheMicrophone) {
    loadModel();
    const auto transcriber = make();
    {
        Stream<TranscriptEvent> stream = transcriber->transcribe("en-US", {});
        executor_.runUntilIdle();
        speak(1);
        EXPECT_TRUE(models_->isDecoderInUse());
    }
    executor_.runUntilIdle();
    EXPECT_EQ(engineLog_->removeTapCalls, 1);
    EXPECT_FALSE(models_->isDecoderInUse());
    EXPECT_FALSE(transcriber->isBusy());
    EXPECT_EQ(script_->count("reset"), 2);
}

TEST_F(StreamingSpeechTranscriberTest, AnotherLanguageGoesToTheFallbackWithItsLocaleAndWords) {
    loadModel();
    const auto transcriber = make();
    transcriber->beginRun();
    const auto outcome = start(*transcriber, "fr-FR", {"Orlune", "Vesk"});
    EXPECT_EQ(fallback_->locale, "fr-FR");
    EXPECT_EQ(fallback_->vocabulary, (std::vector<std::string>{"Orlune", "Vesk"}));
    EXPECT_EQ(fallback_->beginRuns, 1);
    transcriber->requestStop();
    executor_.runUntilIdle();
    EXPECT_EQ(fallback_->stops, 1);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(outcome->events,
              (Events{E::volatile_("system words"), E::finalized("system words")}));
    EXPECT_EQ(capturesMade_, 0);
    EXPECT_TRUE(script_->calls.empty());
}

TEST_F(StreamingSpeechTranscriberTest, AModelNotLoadedYetIsLoadedForTheNextTake) {
    // On disk from an earlier download, not loaded in this process.
    {
        Handle<Manager::Recognizer> ready =
            spawn(executor_, models_->prepare(Manager::PrepareOptions{true}));
        executor_.runUntilIdle();
        ASSERT_TRUE(ready.get());
        Handle<void> unloaded = spawn(executor_, models_->unload());
        executor_.runUntilIdle();
    }
    const auto transcriber = make();
    LogCapture log;
    const auto served = start(*transcriber);
    EXPECT_TRUE(log.contains("speech", "nemotron not loaded; using fallback"));
    transcriber->requestStop();
    executor_.runUntilIdle();
    EXPECT_EQ(served->events.back(), E::finalized("system words"));
    EXPECT_EQ(models_->state(), Manager::State::ready());
    // The dictation of that take records the engine that heard it.
    EXPECT_EQ(transcriber->engine(), TranscriptionEngine::appleSpeechAnalyzer);

    const auto live = start(*transcriber);
    speak(2);
    transcriber->requestStop();
    executor_.runUntilIdle();
    EXPECT_EQ(live->events.back(), E::finalized("hello world."));
    EXPECT_EQ(fallback_->beginRuns, 1);
    EXPECT_EQ(transcriber->engine(), TranscriptionEngine::nemotron);
}

TEST_F(StreamingSpeechTranscriberTest, TheBackgroundLoadNeverDownloads) {
    const auto transcriber = make();
    const auto served = start(*transcriber);
    transcriber->requestStop();
    executor_.runUntilIdle();
    EXPECT_EQ(served->events.back(), E::finalized("system words"));
    EXPECT_EQ(script_->recognizersMade, 0);
    EXPECT_EQ(models_->state(), Manager::State::idle());
}

struct RefusalCase {
    const char* name;
    bool load;
    bool supported;
    const char* locale;
    std::string reason;
};

TEST_F(StreamingSpeechTranscriberTest, WithoutAFallbackTheReasonEndsTheTake) {
    const std::vector<RefusalCase> cases{
        {"not loaded", false, true, "en-US", "Nemotron Streaming (NVIDIA) is not ready yet."},
        {"not English", true, true, "de-DE",
         "Nemotron Streaming (NVIDIA) needs English and a device that can run it."},
        {"below the floor", true, false, "en-US",
         "Nemotron Streaming (NVIDIA) needs English and a device that can run it."},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.load) {
            loadModel();
        }
        const auto transcriber = make(c.supported, granted, false);
        const auto outcome = start(*transcriber, c.locale);
        EXPECT_TRUE(outcome->ended);
        EXPECT_EQ(reasonOf(outcome->error), "Speech recognition is unavailable: " + c.reason);
        EXPECT_EQ(capturesMade_, 0);
    }
}

TEST_F(StreamingSpeechTranscriberTest, FailuresOfTheLiveTakeEndItAndGiveTheModelBack) {
    loadModel();
    {
        LogCapture log;
        const auto outcome = start(*make(true, refused));
        EXPECT_EQ(reasonOf(outcome->error),
                  OrluneError::microphonePermissionDenied().errorDescription());
        EXPECT_TRUE(log.contains("permissions", "microphone denied; aborting transcription"));
        EXPECT_EQ(capturesMade_, 0);
        EXPECT_FALSE(models_->isDecoderInUse());
    }
    {
        script_->feedFailure = std::make_exception_ptr(std::runtime_error("bad audio"));
        const auto outcome = start(*make());
        speak(1);
        EXPECT_TRUE(outcome->ended);
        EXPECT_EQ(reasonOf(outcome->error), "bad audio");
        EXPECT_EQ(engineLog_->removeTapCalls, 1);
        EXPECT_FALSE(models_->isDecoderInUse());
        script_->feedFailure = nullptr;
    }
}

TEST_F(StreamingSpeechTranscriberTest, AnInterruptedMicrophoneKeepsTheTextOrReportsIt) {
    loadModel();
    const auto transcriber = make();
    auto outcome = start(*transcriber);
    speak(2);
    capture_->interruptionMonitor().markInterruptedForTesting();
    transcriber->requestStop();
    executor_.runUntilIdle();
    EXPECT_EQ(outcome->events, (Events{E::interrupted("hello world.")}));

    script_->finalText = "  ";
    outcome = start(*transcriber);
    speak(2);
    capture_->interruptionMonitor().markInterruptedForTesting();
    transcriber->requestStop();
    executor_.runUntilIdle();
    EXPECT_EQ(reasonOf(outcome->error), OrluneError::recordingInterrupted().errorDescription());
}

} // namespace
} // namespace orlune
