// Parakeet on the real speech runtime's offline recognizer: the tiny offline transducer, laid
// out as Parakeet Unified's non-streaming export, loaded through the dlopen binding and fed a
// file from the tree's decoder or a live take from the private sound server's pipe source; the
// utterance is decoded in segments, and every segment with speech spells the model's word. A
// damaged or wrong model ends in the engine's reason, never a crash.

#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Capture/StreamingAudioCapture.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxStreamingRecognizerKit.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechAudioTranscriber.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelFiles.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManager.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechTranscriber.hpp"
#include "tests/OrluneSpeech/SherpaOnnx/SherpaOnnxTestLoop.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Audio/WatchedPulseEngine.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/SherpaOnnx/TinySpeechModels.hpp"
#include "tests/Support/Speech/TranscriptOutcome.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Manager = StreamingSpeechModelManager;
using sherpatest::await;
using sherpatest::failureOf;
using testsupport::SpeechFixtures;
using testsupport::TinySpeechModels;

constexpr auto kParakeet = StreamingSpeechModel::parakeet;

class SherpaOnnxParakeetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        audio_ = SpeechFixtures::scratchFolder("parakeet-audio");
        SpeechFixtures::speechWav("Please write this down, it is a test.", audio_ / "speech.wav",
                                  16000, 1, 3.0);
        SpeechFixtures::speechWav("Another short sentence.", audio_ / "stereo.wav", 44100, 2);
        ASSERT_EQ(SpeechFixtures::run({"sox", "-n", "-r", "16000", "-c", "1",
                                       (audio_ / "silence.wav").string(), "trim", "0", "2"}),
                  0);
        // 45 s of speech: three segments for the offline recognizer.
        std::string long_;
        for (int i = 0; i < 12; ++i) {
            long_ += "The meeting moved to Thursday at ten in the morning, and the report is due. ";
        }
        SpeechFixtures::speechWav(long_, audio_ / "long.wav", 16000, 1, 45.0);
    }
    static void TearDownTestSuite() { fs::remove_all(audio_); }

    void TearDown() override {
        if (models_) {
            await(loop_, models_->unload());
        }
        loop_.runUntil([] { return true; });
    }

    std::shared_ptr<Manager> manager() {
        SherpaOnnxStreamingRecognizerKit::Parts parts;
        parts.runtime = TinySpeechModels::openRuntime();
        parts.executor = &workers_;
        parts.threads = 1;
        models_ = Manager::make(
            {kParakeet, std::make_shared<SherpaOnnxStreamingRecognizerKit>(std::move(parts)),
             &files_, std::nullopt});
        return models_;
    }

    fs::path folder() const { return *files_.modelDirectory(kParakeet); }

    std::string prepare(bool allowDownload = false) {
        return failureOf(loop_, models_->prepare(Manager::PrepareOptions{allowDownload}));
    }

    std::string transcribeFile(const fs::path& file) {
        StreamingSpeechAudioTranscriber files(models_, true);
        try {
            return await(loop_, files.transcribe(file, "en-US", {}));
        } catch (...) {
            return "error: " + userFacingDescription(std::current_exception());
        }
    }

    static inline fs::path audio_;
    RunLoopExecutor loop_;
    ThreadPool workers_{2};
    testsupport::TempDirectory data_{"sherpa-parakeet"};
    StreamingSpeechModelFiles files_{[path = data_.path()] { return path; }};
    std::shared_ptr<Manager> models_;
};

TEST_F(SherpaOnnxParakeetTest, AnImportedFileEndsWithTheTinyModelsTextSegmentBySegment) {
    TinySpeechModels::installParakeet(folder());
    manager();
    ASSERT_EQ(prepare(), "");
    EXPECT_EQ(models_->state(), Manager::State::ready());
    const std::string word = TinySpeechModels::kSpokenText;

    EXPECT_EQ(transcribeFile(audio_ / "speech.wav"), word);
    EXPECT_EQ(transcribeFile(audio_ / "stereo.wav"), word);
    // Each 20 s segment is its own utterance for the model.
    EXPECT_EQ(transcribeFile(audio_ / "long.wav"), word + " " + word + " " + word);
    EXPECT_EQ(transcribeFile(audio_ / "silence.wav"),
              "error: " +
                  userFacingDescription(std::make_exception_ptr(OrluneError::noSpeechDetected())));
}

TEST_F(SherpaOnnxParakeetTest, ADamagedOrWrongModelEndsInTheEnginesReasonNeverACrash) {
    const std::string refused = "Speech recognition is unavailable: Parakeet Unified (NVIDIA) "
                                "model files are missing or damaged: ";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string reason;
    };
    const auto pinned = [](const fs::path& from, const char* name) {
        return [from, name](const fs::path& f) {
            fs::copy_file(from, f / name, fs::copy_options::overwrite_existing);
            TinySpeechModels::pin(f, TinySpeechModels::exportOf(kParakeet, "https://localhost"));
        };
    };
    const Case cases[] = {
        {"a byte changed after the download",
         [](const fs::path& f) {
             std::fstream file(f / "decoder.int8.onnx", std::ios::in | std::ios::out);
             file.seekp(30);
             file.put('\x7f');
         },
         refused + "decoder.int8.onnx."},
        {"a file missing", [](const fs::path& f) { fs::remove(f / "tokens.txt"); },
         "Speech recognition is unavailable: Parakeet Unified (NVIDIA) is not downloaded yet. "
         "Download it in Settings."},
        {"no marker", [](const fs::path& f) { fs::remove(f / ".verified"); },
         refused + ".verified."},
        {"the streaming encoder, pinned as if downloaded",
         pinned(TinySpeechModels::transducer() / "encoder.int8.onnx", "encoder.int8.onnx"),
         refused + "encoder.int8.onnx."},
        {"a model of the wrong kind, pinned as if downloaded",
         pinned(TinySpeechModels::wrongKind(), "joiner.int8.onnx"), refused + "joiner.int8.onnx."},
        // Only the runtime can tell; its error comes back through the binding as the folder's.
        {"a graph the runtime cannot build, pinned as if downloaded",
         pinned(TinySpeechModels::brokenOfflineEncoder(), "encoder.int8.onnx"),
         refused + "parakeet-unified-en-0.6b."},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder());
        files_.invalidateDownloadCache(kParakeet);
        TinySpeechModels::installParakeet(folder());
        c.damage(folder());
        manager();
        EXPECT_EQ(prepare(false), c.reason) << c.name;
        EXPECT_FALSE(models_->currentRecognizer()) << c.name;
    }
}

TEST_F(SherpaOnnxParakeetTest, ALiveTakeFromThePipeSourceEndsWithTheModelsText) {
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    TinySpeechModels::installParakeet(folder());
    manager();
    ASSERT_EQ(prepare(), "");
    const fs::path raw = server->makeSpeech("Write this down for me, please.", 3.0, audio_);

    auto started = std::make_shared<std::promise<void>>();
    std::future<void> running = started->get_future();
    auto released = std::make_shared<std::atomic<bool>>(false);
    StreamingSpeechTranscriber::Parts parts;
    parts.model = kParakeet;
    parts.models = models_;
    parts.supported = true;
    parts.prepareWhenMissing = false;
    parts.requestMicrophone = sherpatest::granted;
    parts.executor = &workers_;
    parts.makeCapture = [started, released](std::shared_ptr<LiveAudioTap> tap) {
        return std::make_unique<StreamingAudioCapture>(
            std::move(tap), nullptr,
            std::make_unique<testsupport::WatchedPulseEngine>(started, released));
    };
    const auto transcriber = StreamingSpeechTranscriber::make(std::move(parts));
    transcriber->beginRun();
    std::thread player([&] {
        if (running.wait_for(60s) == std::future_status::ready) {
            testsupport::PulseFeeder feeder(server->fifo(), raw);
            EXPECT_TRUE(feeder.wait());
            std::this_thread::sleep_for(500ms); // let the last buffers through
        }
        transcriber->requestStop();
    });
    const testsupport::TranscriptOutcome outcome =
        await(loop_, testsupport::drainTranscript(transcriber->transcribe("en-US")));
    player.join();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while ((!released->load() || transcriber->isBusy()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(released->load() && !transcriber->isBusy()) << "the take never ended";

    EXPECT_FALSE(outcome.error) << userFacingDescription(outcome.error);
    ASSERT_FALSE(outcome.events.empty());
    EXPECT_EQ(outcome.events.back(), TranscriptEvent::finalized(TinySpeechModels::kSpokenText));
    EXPECT_EQ(transcriber->engine(), TranscriptionEngine::parakeet);
    // The open segment was decoded while the take ran: the partial text came first.
    EXPECT_NE(std::find(outcome.events.begin(), outcome.events.end(),
                        TranscriptEvent::volatile_(TinySpeechModels::kSpokenText)),
              outcome.events.end());
}

} // namespace
} // namespace orlune
