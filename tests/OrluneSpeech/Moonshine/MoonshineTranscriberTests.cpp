// The Moonshine live and file transcribers over the fake library and a scripted microphone, in
// virtual time.

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Audio/LiveAudioLevel.hpp"
#include "Core/Audio/PreferredAudioInput.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Capture/StreamingAudioCapture.hpp"
#include "OrluneSpeech/Moonshine/MoonshineAudioTranscriber.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManager.hpp"
#include "OrluneSpeech/Moonshine/MoonshineSpeechTranscriber.hpp"
#include "tests/OrluneSpeech/Moonshine/MoonshineFixture.hpp"
#include "tests/Support/Audio/FakeAudioEngine.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Speech/TranscriptOutcome.hpp"

#include <gtest/gtest.h>

namespace orlune {

namespace {

namespace fs = std::filesystem;
using E = TranscriptEvent;
using Events = std::vector<TranscriptEvent>;
using testsupport::FakeMoonshineControls;

// Runs live takes from a scripted microphone, and whole files, through the Moonshine transcribers
// and checks what a consumer sees. The fixture loads the model, make builds a transcriber whose
// capture uses a fake engine, and start spawns drain, which gathers the events and any final error
// in a shared Outcome. speak then delivers audio a buffer at a time. The engine pointer is set
// only when a take opens its capture, so speak must follow start. Most tests end by checking that
// the manager's single lease is free again.
struct Outcome {
    Events events;
    std::exception_ptr error;
    bool ended = false;
};

// The coroutine owns the stream and shares the outcome, so both last as long as it runs, even
// though start drops its handle.
Task<void> drain(Stream<TranscriptEvent> stream, std::shared_ptr<Outcome> outcome) {
    try {
        while (auto event = co_await stream.next()) {
            outcome->events.push_back(*event);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    // Reached after a failure as well as after a normal end, so a clean finish means ended is true
    // and error is null.
    outcome->ended = true;
}

std::string reasonOf(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const OrluneError& e) {
        return e.errorDescription();
    } catch (const Cancelled&) {
        return "<cancelled>";
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<none>";
}

// Adds the prefix that errorDescription puts before the reason of an unavailable transcriber.
std::string unavailable(const std::string& reason) {
    return "Speech recognition is unavailable: " + reason;
}

Task<bool> granted() {
    co_return true;
}
Task<bool> refused() {
    co_return false;
}

class MoonshineTranscriberTest : public ::testing::Test {
protected:
    void SetUp() override {
        controls_.reset();
        // Buffers hold 0.1 s, so the text first appears with the fifth buffer, changes with the
        // tenth and gets its full stop at the stop.
        controls_.setScript("0.5 1 hello\n1.0 1 hello world\nend 1 hello world.\n");
        const auto manifest = testsupport::fixtureManifest("https://models.invalid");
        testsupport::installFixture(data_.path() / "model", manifest);
        MoonshineModelManager::Parts parts;
        parts.directory = data_.path() / "model";
        parts.library = MoonshineSharedLibrary::open(testsupport::kFakeMoonshine).library;
        parts.manifest = manifest;
        parts.executor = &executor_;
        models_ = MoonshineModelManager::make(std::move(parts));
        Handle<void> ready = spawn(executor_, models_->prepare({}, {}));
        executor_.runUntilIdle();
        // Rethrows a failed prepare, so a test does not go on with a model that is not loaded.
        ready.get();
    }
    void TearDown() override { executor_.runUntilIdle(); }

    std::shared_ptr<MoonshineSpeechTranscriber> make(std::function<Task<bool>()> mic = granted) {
        MoonshineSpeechTranscriber::Parts parts;
        parts.models = models_;
        parts.requestMicrophone = std::move(mic);
        parts.executor = &executor_;
        // The lambda keeps a pointer to the fixture and runs only when a take opens its capture,
        // so the transcriber must not be used after the fixture is gone.
        parts.makeCapture = [this](std::shared_ptr<LiveAudioTap> tap) {
            auto engine =
                std::make_unique<FakeAudioEngine>(AudioFormat::float32(16000, 1), engineLog_);
            // Taken before the engine is moved into the capture, which then owns it. The fixture
            // only borrows the pointer.
            engine_ = engine.get();
            // Counts how many takes got as far as the microphone; a take refused earlier leaves it
            // unchanged.
            ++capturesMade_;
            auto capture = std::make_unique<StreamingAudioCapture>(
                std::move(tap), nullptr, std::move(engine), &levels_, &preferred_);
            capture_ = capture.get();
            return capture;
        };
        return MoonshineSpeechTranscriber::make(std::move(parts));
    }

    std::shared_ptr<Outcome> start(MoonshineSpeechTranscriber& transcriber,
                                   std::string locale = "en-GB") {
        auto outcome = std::make_shared<Outcome>();
        spawn(executor_, drain(transcriber.transcribe(std::move(locale), {"Orlune"}), outcome));
        // Runs the take until it has ended or is waiting for audio.
        executor_.runUntilIdle();
        return outcome;
    }

    void speak(int buffers, float level = 0.1F) {
        for (int i = 0; i < buffers; ++i) {
            engine_->deliver(1600, level);
            // Running after every buffer lets the take handle each one before the next arrives,
            // which gives one event per buffer.
            executor_.runUntilIdle();
        }
    }

    // Whether the model is free for the next take.
    bool leaseIsFree() {
        // Takes a lease and gives it straight back, so the check leaves the manager as it found
        // it.
        Handle<Uuid> lease = spawn(executor_, models_->beginLease());
        executor_.runUntilIdle();
        // A request that is still waiting counts as not free.
        if (!lease.done()) {
            return false;
        }
        try {
            // Throws when another take holds the model, which the catch below turns into false.
            const Uuid id = lease.get();
            spawn(executor_, models_->endLease(id));
            executor_.runUntilIdle();
            return true;
        } catch (...) {
            return false;
        }
    }

    FakeMoonshineControls controls_{testsupport::kFakeMoonshine};
    testsupport::TempDirectory data_{"moonshine-take"};
    ManualExecutor executor_;
    std::shared_ptr<MoonshineModelManager> models_;
    LiveAudioLevel levels_{32};
    PreferredAudioInput preferred_;
    std::shared_ptr<FakeAudioEngine::Log> engineLog_ = std::make_shared<FakeAudioEngine::Log>();
    // Borrowed from the latest capture, and null until a take has made one.
    FakeAudioEngine* engine_ = nullptr;
    StreamingAudioCapture* capture_ = nullptr;
    int capturesMade_ = 0;
};

TEST_F(MoonshineTranscriberTest, ATakeReportsTheTextAfterEveryBufferThenTheFinalText) {
    const auto transcriber = make();
    EXPECT_EQ(transcriber->engine(), TranscriptionEngine::moonshine);
    transcriber->beginRun();
    const auto outcome = start(*transcriber);
    ASSERT_TRUE(engineLog_->tapInstalled);
    speak(10);
    transcriber->requestStop();
    executor_.runUntilIdle();
    EXPECT_TRUE(outcome->ended);
    EXPECT_FALSE(outcome->error) << reasonOf(outcome->error);
    Events expected;
    // The passes at 0.5 s and 1.0 s split the ten buffers into four with no text, five with
    // "hello" and one with "hello world". The stop then adds the final text.
    for (int i = 0; i < 4; ++i) {
        expected.push_back(E::volatile_(""));
    }
    for (int i = 0; i < 5; ++i) {
        expected.push_back(E::volatile_("hello"));
    }
    expected.push_back(E::volatile_("hello world"));
    expected.push_back(E::finalized("hello world."));
    EXPECT_EQ(outcome->events, expected);
    EXPECT_FALSE(transcriber->isActive());
    EXPECT_TRUE(leaseIsFree());
    const auto calls = controls_.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "add_audio 1600"), 10);
    // The stream is freed but the model stays loaded, since no free_transcriber follows. The lease
    // check above made no library call.
    EXPECT_EQ(calls.back(), "free_stream");
}

TEST_F(MoonshineTranscriberTest, ASecondTakeIsRefusedAndTheFirstKeepsItsStop) {
    const auto transcriber = make();
    transcriber->beginRun();
    const auto first = start(*transcriber);
    // A second run announced on the same transcriber must not reset the state that the first
    // take's stop depends on.
    transcriber->beginRun();
    const auto second = start(*transcriber);
    EXPECT_TRUE(second->ended);
    EXPECT_EQ(reasonOf(second->error), unavailable("A Moonshine take is already running."));
    speak(10);
    transcriber->requestStop();
    executor_.runUntilIdle();
    EXPECT_EQ(first->events.back(), E::finalized("hello world."));
    // The second take was refused before it opened a microphone.
    EXPECT_EQ(capturesMade_, 1);
}

TEST_F(MoonshineTranscriberTest, AStopBeforeTheCaptureStartsEndsTheTakeAtOnce) {
    const auto transcriber = make();
    transcriber->beginRun();
    // The stop comes after beginRun but before the take exists, so it has to be remembered until
    // the capture is ready.
    transcriber->requestStop();
    const auto outcome = start(*transcriber);
    EXPECT_TRUE(outcome->ended);
    EXPECT_EQ(reasonOf(outcome->error),
              OrluneError::audioInputProducedNothing().errorDescription());
    // The tap is removed even though no buffer was ever delivered.
    EXPECT_EQ(engineLog_->removeTapCalls, 1);
    EXPECT_TRUE(leaseIsFree());
}

TEST_F(MoonshineTranscriberTest, SilenceEndsWithNoSpeechEvenWhenTheModelHeardWords) {
    const auto transcriber = make();
    const auto outcome = start(*transcriber);
    // The fake goes by the number of samples and not by their loudness, so the script's words
    // still appear for silent buffers.
    speak(10, 0.0F);
    transcriber->requestStop();
    executor_.runUntilIdle();
    // The live text still showed what the model made of it.
    EXPECT_EQ(outcome->events.back(), E::volatile_("hello world"));
    // The take ends with an error in place of a final event, so "hello world." with its full stop
    // is not reported.
    EXPECT_EQ(reasonOf(outcome->error), OrluneError::noSpeechDetected().errorDescription());
}

TEST_F(MoonshineTranscriberTest, AnInterruptedTakeKeepsItsText) {
    const auto transcriber = make();
    const auto outcome = start(*transcriber);
    speak(6);
    // Marked before the stop, because the end of the take decides whether its text is reported as
    // finalized or interrupted.
    capture_->interruptionMonitor().markInterruptedForTesting();
    transcriber->requestStop();
    executor_.runUntilIdle();
    EXPECT_EQ(outcome->events.back(), E::interrupted("hello world."));
}

TEST_F(MoonshineTranscriberTest, RefusalsEndTheTakeAndFreeTheModel) {
    // The temporary transcriber lives until the end of this statement, and start has run the take
    // to its end by then.
    const auto german = start(*make(), "de-DE");
    EXPECT_EQ(reasonOf(german->error), unavailable("Moonshine v2 Medium supports English only."));
    // The language is refused before a stream is created, so the library sees nothing of this
    // take.
    const auto calls = controls_.calls();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                             [](const std::string& c) { return c.starts_with("create_stream"); }));

    const auto denied = start(*make(refused));
    EXPECT_EQ(reasonOf(denied->error),
              OrluneError::microphonePermissionDenied().errorDescription());
    // Without permission the capture is not even built.
    EXPECT_EQ(capturesMade_, 0);
    EXPECT_TRUE(leaseIsFree());

    // Another take holds the model.
    Handle<Uuid> held = spawn(executor_, models_->beginLease());
    executor_.runUntilIdle();
    const auto busy = start(*make());
    EXPECT_EQ(reasonOf(busy->error),
              unavailable("Moonshine is already transcribing another take."));
    spawn(executor_, models_->endLease(held.get()));
    executor_.runUntilIdle();
}

TEST_F(MoonshineTranscriberTest, AConsumerThatStopsListeningClosesTheMicrophoneAndFreesTheModel) {
    const auto transcriber = make();
    {
        // Nothing reads this stream; leaving the block destroys it, which is how a consumer stops
        // listening.
        Stream<TranscriptEvent> stream = transcriber->transcribe("en-US", {});
        executor_.runUntilIdle();
        speak(2);
    }
    // The clean-up runs as work on the executor, so the tap and the lease can be checked only
    // after this.
    executor_.runUntilIdle();
    EXPECT_EQ(engineLog_->removeTapCalls, 1);
    EXPECT_FALSE(transcriber->isActive());
    EXPECT_TRUE(leaseIsFree());
}

// Reuses the loaded model and the lease check of the live tests, but reads a file and needs no
// microphone.
class MoonshineFileTest : public MoonshineTranscriberTest {
protected:
    std::string transcribe(const std::string& locale) {
        const fs::path file = data_.path() / "tone.wav";
        // The tone is made once per test, so later calls in the same test read the same file.
        if (!fs::exists(file)) {
            // One second of stereo at 44.1 kHz, made with the sox tool, so the transcriber has to
            // mix it down and resample it.
            EXPECT_EQ(
                testsupport::SpeechFixtures::run({"sox", "-n", "-r", "44100", "-c", "2",
                                                  file.string(), "synth", "1", "sine", "300"}),
                0);
        }
        MoonshineAudioTranscriber transcriber(models_);
        Handle<std::string> handle = spawn(executor_, transcriber.transcribe(file, locale, {}));
        executor_.runUntilIdle();
        try {
            // The prefix keeps a transcript apart from an error message and makes leading spaces
            // visible in the comparison.
            return "text:" + handle.get();
        } catch (...) {
            return reasonOf(std::current_exception());
        }
    }
};

TEST_F(MoonshineFileTest, AWholeFileGivesTheTextAsTheLibraryGaveIt) {
    controls_.setScript("end 1  leading spaces\nend 2 and {samples} samples\n");
    EXPECT_EQ(MoonshineAudioTranscriber(models_).engine(), TranscriptionEngine::moonshine);
    // 44100 stereo frames become 16000 mono samples, one second at the model's rate.
    EXPECT_EQ(transcribe("en-GB"), "text: leading spaces and 16000 samples");
    EXPECT_TRUE(leaseIsFree());

    controls_.setScript("end 1  \nend 2 \n");
    EXPECT_EQ(transcribe("en-US"), OrluneError::noSpeechDetected().errorDescription());
    // The script still holds only blank lines, so this message shows that the language is checked
    // before the text.
    EXPECT_EQ(transcribe("de-DE"), unavailable("Moonshine v2 Medium supports English only."));
    EXPECT_TRUE(leaseIsFree());
}

} // namespace
} // namespace orlune
