// Whole files through a streaming model: the language and device checks, the text, the fallback
// while the model is not loaded, and a cancelled transcription giving the model back.

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechAudioTranscriber.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelFiles.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManager.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Speech/FakeStreamingRecognizer.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using Manager = StreamingSpeechModelManager;
using testsupport::FakeStreamingRecognizerKit;
using testsupport::SpeechFixtures;
using testsupport::StreamingRecognizerScript;

// A file engine that answers at once and keeps what it was asked.
class AnsweringFileTranscriber final : public AudioTranscribing {
public:
    TranscriptionEngine engine() const override { return TranscriptionEngine::appleSpeechAnalyzer; }
    Task<std::string> transcribe(std::filesystem::path file, std::string localeIdentifier,
                                 std::vector<std::string> vocabulary) override {
        files.push_back(file);
        locales.push_back(localeIdentifier);
        vocabularies.push_back(vocabulary);
        return answer();
    }

    std::vector<std::filesystem::path> files;
    std::vector<std::string> locales;
    std::vector<std::vector<std::string>> vocabularies;

private:
    static Task<std::string> answer() { co_return "system words"; }
};

std::string outcomeOf(const Handle<std::string>& handle) {
    EXPECT_TRUE(handle.done());
    try {
        return "text:" + handle.get();
    } catch (const OrluneError& e) {
        return e.errorDescription();
    } catch (const Cancelled&) {
        return "<cancelled>";
    } catch (const std::exception& e) {
        return e.what();
    }
}

class StreamingSpeechAudioTranscriberTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = SpeechFixtures::scratchFolder("streaming-file");
        tone_ = folder_ / "tone.wav";
        ASSERT_EQ(SpeechFixtures::run({"sox", "-n", "-r", "44100", "-c", "2", tone_.string(),
                                       "synth", "1", "sine", "300"}),
                  0);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    void SetUp() override {
        script_->files = requiredFiles(StreamingSpeechModel::parakeet);
        script_->finalText = " hello file ";
    }
    void TearDown() override { executor_.runUntilIdle(); }

    void loadModel() {
        Handle<Manager::Recognizer> ready =
            spawn(executor_, models_->prepare(Manager::PrepareOptions{true}));
        executor_.runUntilIdle();
        ASSERT_TRUE(ready.get());
    }

    Handle<std::string> transcribe(const std::string& locale, bool supported = true,
                                   const std::filesystem::path& file = tone_) {
        StreamingSpeechAudioTranscriber transcriber(models_, supported);
        Handle<std::string> handle = spawn(executor_, transcriber.transcribe(file, locale, {}));
        executor_.runUntilIdle();
        return handle;
    }

    static inline std::filesystem::path folder_;
    static inline std::filesystem::path tone_;
    LogCapture log_;
    ManualExecutor executor_;
    testsupport::TempDirectory data_{"streaming-file-models"};
    StreamingSpeechModelFiles files_{[path = data_.path()] { return path; }};
    std::shared_ptr<StreamingRecognizerScript> script_ =
        std::make_shared<StreamingRecognizerScript>();
    std::shared_ptr<Manager> models_ = Manager::make(
        {StreamingSpeechModel::parakeet, std::make_shared<FakeStreamingRecognizerKit>(script_),
         &files_, std::nullopt});
};

TEST_F(StreamingSpeechAudioTranscriberTest, TheFileIsFedInShortChunksAndTheTextKeptAsGiven) {
    loadModel();
    script_->calls.clear();
    EXPECT_EQ(StreamingSpeechAudioTranscriber(models_, true).engine(),
              TranscriptionEngine::parakeet);
    EXPECT_EQ(outcomeOf(transcribe("en-US")), "text: hello file ");
    EXPECT_NEAR(static_cast<double>(script_->framesFed), 16000.0, 20.0);
    EXPECT_EQ(script_->count("feed"), 10);
    EXPECT_EQ(script_->count("decode"), 10);
    EXPECT_EQ(script_->count("finish"), 1);
    EXPECT_FALSE(models_->isDecoderInUse());
}

TEST_F(StreamingSpeechAudioTranscriberTest, EnglishOnAMachineThatCanRunTheModel) {
    loadModel();
    for (const char* locale : {"en-US", "EN_gb", "en"}) {
        EXPECT_EQ(outcomeOf(transcribe(locale)), "text: hello file ") << locale;
    }
    const std::string refusal = "Speech recognition is unavailable: Parakeet Unified (NVIDIA) "
                                "needs English and a supported device.";
    for (const char* locale : {"de-DE", ""}) {
        EXPECT_EQ(outcomeOf(transcribe(locale)), refusal) << locale;
    }
    EXPECT_EQ(outcomeOf(transcribe("en-US", false)), refusal);
}

TEST_F(StreamingSpeechAudioTranscriberTest, NoTextIsNoSpeechAndNoModelIsNotReady) {
    EXPECT_EQ(outcomeOf(transcribe("en-US")),
              "Speech recognition is unavailable: Parakeet Unified (NVIDIA) is not ready yet.");
    loadModel();
    script_->finalText = " \n ";
    EXPECT_EQ(outcomeOf(transcribe("en-US")), OrluneError::noSpeechDetected().errorDescription());
    EXPECT_EQ(outcomeOf(transcribe("en-US", true, folder_)), "Choose a local audio file.");
    EXPECT_FALSE(models_->isDecoderInUse());
}

// As a live take does, a file that arrives while the model is not loaded goes to the fallback,
// with the vocabulary, and a dictation made from it records the fallback's engine; once the
// model is loaded the same transcriber uses it again. Only the model's own refusals stay.
TEST_F(StreamingSpeechAudioTranscriberTest, WhileTheModelIsNotLoadedTheFallbackServesTheFile) {
    const auto fallback = std::make_shared<AnsweringFileTranscriber>();
    StreamingSpeechAudioTranscriber transcriber(models_, true, fallback);
    EXPECT_EQ(transcriber.engine(), TranscriptionEngine::parakeet);

    Handle<std::string> first =
        spawn(executor_, transcriber.transcribe(tone_, "en-US", {"Orlune"}));
    executor_.runUntilIdle();
    EXPECT_EQ(outcomeOf(first), "text:system words");
    EXPECT_EQ(transcriber.engine(), TranscriptionEngine::appleSpeechAnalyzer);
    EXPECT_EQ(fallback->files, std::vector<std::filesystem::path>{tone_});
    EXPECT_EQ(fallback->locales, std::vector<std::string>{"en-US"});
    EXPECT_EQ(fallback->vocabularies, std::vector<std::vector<std::string>>{{"Orlune"}});
    EXPECT_EQ(script_->count("feed"), 0);
    EXPECT_TRUE(log_.contains("speech", "parakeet not loaded; using fallback"));

    Handle<std::string> german = spawn(executor_, transcriber.transcribe(tone_, "de-DE", {}));
    executor_.runUntilIdle();
    EXPECT_EQ(outcomeOf(german), "Speech recognition is unavailable: Parakeet Unified (NVIDIA) "
                                 "needs English and a supported device.");
    EXPECT_EQ(fallback->files.size(), 1u);

    loadModel();
    Handle<std::string> loaded = spawn(executor_, transcriber.transcribe(tone_, "en-US", {}));
    executor_.runUntilIdle();
    EXPECT_EQ(outcomeOf(loaded), "text: hello file ");
    EXPECT_EQ(transcriber.engine(), TranscriptionEngine::parakeet);
    EXPECT_EQ(fallback->files.size(), 1u);
}

TEST_F(StreamingSpeechAudioTranscriberTest, CancellingPartWayGivesTheModelBack) {
    loadModel();
    script_->gatedDecode = 3;
    script_->decodeGate.emplace();
    StreamingSpeechAudioTranscriber transcriber(models_, true);
    Handle<std::string> handle = spawn(executor_, transcriber.transcribe(tone_, "en-US", {}));
    executor_.runUntilIdle();
    EXPECT_TRUE(models_->isDecoderInUse());
    handle.cancel();
    script_->decodeGate->resolve();
    executor_.runUntilIdle();
    EXPECT_EQ(outcomeOf(handle), "<cancelled>");
    EXPECT_EQ(script_->count("feed"), 3);
    EXPECT_EQ(script_->count("finish"), 0);
    EXPECT_FALSE(models_->isDecoderInUse());
}

} // namespace
} // namespace orlune
