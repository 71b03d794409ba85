// The streaming engines on the real speech runtime: Nemotron's tiny streaming transducer on the
// online recognizer and Parakeet's tiny offline transducer on the offline recognizer (laid out
// as Parakeet Unified's non-streaming export, the utterance decoded in segments), loaded through
// the dlopen binding, fed 16 kHz audio from the tree's decoder (and, live, from the private
// sound server's pipe source), decoded to the text their weights spell. A missing runtime and
// damaged or wrong models end in the engine's reason, never a crash.

#include "Core/Async/Handle.hpp"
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
#include "tests/OrluneSpeech/SherpaOnnx/SherpaOnnxLiveTake.hpp"
#include "tests/OrluneSpeech/SherpaOnnx/SherpaOnnxTestLoop.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/SherpaOnnx/TinySpeechModels.hpp"
#include "tests/Support/Speech/TranscriptOutcome.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Manager = StreamingSpeechModelManager;
using sherpatest::await;
using sherpatest::failureOf;
using testsupport::SpeechFixtures;
using testsupport::TinySpeechModels;

constexpr auto kNemotron = StreamingSpeechModel::nemotron;
constexpr auto kParakeet = StreamingSpeechModel::parakeet;

class SherpaOnnxRecognizerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        audio_ = SpeechFixtures::scratchFolder("sherpa-audio");
        sherpatest::writeTestAudio(audio_);
    }
    static void TearDownTestSuite() { fs::remove_all(audio_); }

    void TearDown() override {
        if (models_) {
            await(loop_, models_->unload());
        }
        loop_.runUntil([] { return true; });
    }

    std::shared_ptr<SherpaOnnxStreamingRecognizerKit>
    kit(SherpaOnnxRuntime::Opened runtime = TinySpeechModels::openRuntime()) {
        SherpaOnnxStreamingRecognizerKit::Parts parts;
        parts.runtime = std::move(runtime);
        parts.executor = &workers_;
        parts.threads = 1;
        return std::make_shared<SherpaOnnxStreamingRecognizerKit>(std::move(parts));
    }

    std::shared_ptr<Manager> manager(std::shared_ptr<StreamingRecognizerKit> kit,
                                     StreamingSpeechModel model = kNemotron) {
        models_ = Manager::make({model, std::move(kit), &files_, std::nullopt});
        return models_;
    }

    fs::path folder(StreamingSpeechModel model = kNemotron) const {
        return *files_.modelDirectory(model);
    }

    // The installed tiny model prepared through the manager, as the workspace prepares it.
    std::string prepare(bool allowDownload = false) {
        return failureOf(loop_, models_->prepare(Manager::PrepareOptions{allowDownload}));
    }

    std::string transcribeFile(const fs::path& file) {
        StreamingSpeechAudioTranscriber files(models_, true);
        return sherpatest::transcribeFile(loop_, files, file);
    }

    static inline fs::path audio_;
    RunLoopExecutor loop_;
    ThreadPool workers_{2};
    testsupport::TempDirectory data_{"sherpa-recognizer"};
    StreamingSpeechModelFiles files_{[path = data_.path()] { return path; }};
    std::shared_ptr<Manager> models_;
};

TEST_F(SherpaOnnxRecognizerTest, TheTinyModelDecodesSpeechFromAFileToTheTextOfItsWeights) {
    TinySpeechModels::install(folder());
    manager(kit());
    ASSERT_EQ(prepare(), "");
    EXPECT_EQ(models_->state(), Manager::State::ready());

    EXPECT_EQ(transcribeFile(audio_ / "speech.wav"), TinySpeechModels::kSpokenText);
    // The recognizer is reset between transcriptions: the next file starts a new utterance.
    EXPECT_EQ(transcribeFile(audio_ / "stereo.wav"), TinySpeechModels::kSpokenText);
    // Silence decodes to nothing, which the file transcriber reports as no speech.
    EXPECT_EQ(transcribeFile(audio_ / "silence.wav"),
              "error: " +
                  userFacingDescription(std::make_exception_ptr(OrluneError::noSpeechDetected())));
}

TEST_F(SherpaOnnxRecognizerTest, PartialTextArrivesWhileAudioIsDecoded) {
    TinySpeechModels::install(folder());
    manager(kit());
    ASSERT_EQ(prepare(), "");
    auto partials = std::make_shared<std::vector<std::string>>();
    const Manager::Body body = [partials](Manager::Recognizer recognizer) -> Task<std::string> {
        recognizer->setPartialTextHandler(
            [partials](std::string text) { partials->push_back(std::move(text)); });
        co_return co_await StreamingSpeechAudioTranscriber::streamWholeFile(audio_ / "speech.wav",
                                                                            recognizer);
    };
    EXPECT_EQ(await(loop_, models_->withDecoder(body)), TinySpeechModels::kSpokenText);
    // Told once, when the hypothesis changed, not for every chunk.
    EXPECT_EQ(*partials, std::vector<std::string>{TinySpeechModels::kSpokenText});
}

TEST_F(SherpaOnnxRecognizerTest, WithoutTheRuntimeTheEngineSaysWhy) {
    struct Case {
        const char* name;
        SherpaOnnxRuntime::Opened runtime;
        StreamingSpeechModel model;
        std::string reason;
    };
    const SherpaOnnxRuntime::Opened missing = SherpaOnnxRuntime::open(std::nullopt, {});
    const SherpaOnnxRuntime::Opened lacking =
        SherpaOnnxRuntime::open(fs::path(ORLUNE_FAKE_SPEECH_RUNTIMES) / "lacking", {});
    const Case cases[] = {
        {"no runtime", missing, kNemotron, missing.unavailableReason},
        {"a runtime lacking a call", lacking, kNemotron, lacking.unavailableReason},
    };
    for (const Case& c : cases) {
        const auto made = kit(c.runtime);
        EXPECT_EQ(made->unavailableReasonFor(c.model), c.reason) << c.name;
        manager(made, c.model);
        EXPECT_EQ(prepare(true), "Speech recognition is unavailable: " + c.reason) << c.name;
        // The state keeps the first 140 characters of a long reason.
        EXPECT_EQ(models_->state(),
                  Manager::State::failed(Manager::failureText(
                      std::make_exception_ptr(OrluneError::transcriberUnavailable(c.reason)))))
            << c.name;
    }
    EXPECT_EQ(kit()->unavailableReasonFor(kNemotron), std::nullopt);
    EXPECT_EQ(kit()->unavailableReasonFor(StreamingSpeechModel::parakeet), std::nullopt);
}

TEST_F(SherpaOnnxRecognizerTest, ADamagedOrWrongModelIsRefusedBeforeTheRuntimeCanEndTheProcess) {
    const std::string refused = "Speech recognition is unavailable: Nemotron Streaming (NVIDIA) "
                                "model files are missing or damaged: ";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string reason;
    };
    const Case cases[] = {
        {"a byte changed after the download",
         [](const fs::path& f) {
             std::fstream file(f / "joiner.int8.onnx", std::ios::in | std::ios::out);
             file.seekp(40);
             file.put('\x7f');
         },
         refused + "joiner.int8.onnx."},
        {"a file missing", [](const fs::path& f) { fs::remove(f / "decoder.int8.onnx"); },
         // The required files are looked for first.
         "Speech recognition is unavailable: Nemotron Streaming (NVIDIA) is not downloaded yet. "
         "Download it in Settings."},
        {"no marker", [](const fs::path& f) { fs::remove(f / ".verified"); },
         refused + ".verified."},
        {"a model of the wrong kind, pinned as if downloaded",
         [](const fs::path& f) {
             fs::copy_file(TinySpeechModels::wrongKind(), f / "encoder.int8.onnx",
                           fs::copy_options::overwrite_existing);
             TinySpeechModels::pin(f);
         },
         refused + "encoder.int8.onnx."},
        {"a graph the runtime cannot build, pinned as if downloaded",
         [](const fs::path& f) {
             fs::copy_file(TinySpeechModels::brokenEncoder(), f / "encoder.int8.onnx",
                           fs::copy_options::overwrite_existing);
             TinySpeechModels::pin(f);
         },
         // Only the runtime can tell; its error comes back through the binding as the folder's.
         refused + "nemotron-streaming/560ms."},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder());
        files_.invalidateDownloadCache(kNemotron);
        TinySpeechModels::install(folder());
        c.damage(folder());
        manager(kit());
        // Without consent nothing is replaced: the refusal is the answer.
        EXPECT_EQ(prepare(false), c.reason) << c.name;
        EXPECT_FALSE(models_->currentRecognizer()) << c.name;
    }
}

TEST_F(SherpaOnnxRecognizerTest, ParakeetsOfflineExportDecodesAFileSegmentBySegment) {
    TinySpeechModels::installParakeet(folder(kParakeet));
    manager(kit(), kParakeet);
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

TEST_F(SherpaOnnxRecognizerTest, ADamagedOrWrongParakeetModelEndsInTheEnginesReason) {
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
        fs::remove_all(folder(kParakeet));
        files_.invalidateDownloadCache(kParakeet);
        TinySpeechModels::installParakeet(folder(kParakeet));
        c.damage(folder(kParakeet));
        manager(kit(), kParakeet);
        EXPECT_EQ(prepare(false), c.reason) << c.name;
        EXPECT_FALSE(models_->currentRecognizer()) << c.name;
    }
}

// Both models, each on its recognizer: Nemotron's streams its hypothesis, Parakeet's decodes the
// open segment now and then; either way the partial text comes before the take ends.
TEST_F(SherpaOnnxRecognizerTest, ALiveTakeFromThePipeSourceEndsWithTheModelsText) {
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    const fs::path raw = server->makeSpeech("Write this down for me, please.", 3.0, audio_);
    for (const StreamingSpeechModel model : {kNemotron, kParakeet}) {
        if (model == kNemotron) {
            TinySpeechModels::install(folder(model));
        } else {
            TinySpeechModels::installParakeet(folder(model));
        }
        manager(kit(), model);
        ASSERT_EQ(prepare(), "");
        sherpatest::PipeTake take;
        StreamingSpeechTranscriber::Parts parts;
        parts.model = model;
        parts.models = models_;
        parts.supported = true;
        parts.prepareWhenMissing = false;
        parts.requestMicrophone = sherpatest::granted;
        parts.executor = &workers_;
        parts.makeCapture = take.capture();
        const auto transcriber = StreamingSpeechTranscriber::make(std::move(parts));
        const testsupport::TranscriptOutcome outcome =
            take.run(loop_, *server, raw, *transcriber, [&] { return transcriber->isBusy(); });

        EXPECT_FALSE(outcome.error) << userFacingDescription(outcome.error);
        ASSERT_FALSE(outcome.events.empty());
        EXPECT_EQ(outcome.events.back(), TranscriptEvent::finalized(TinySpeechModels::kSpokenText));
        EXPECT_EQ(transcriber->engine(), transcriptionEngine(model));
        EXPECT_NE(std::find(outcome.events.begin(), outcome.events.end(),
                            TranscriptEvent::volatile_(TinySpeechModels::kSpokenText)),
                  outcome.events.end());
        await(loop_, models_->unload());
    }
}

} // namespace
} // namespace orlune
