// Re-transcribing a saved recording with each engine this machine offers: the system speech
// engine on PocketSphinx for real, and the online engine against the loopback transcription
// service, on a real-time main loop with polishing on a worker thread.

#include "Cleanup/Stages/StandardCleanup.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "OrluneFeatures/ReTranscribe/ReTranscribeModel.hpp"
#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"
#include "tests/OrluneFeatures/Fakes/RunLoopPolling.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Net/FakeTranscriptionService.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace orlune {
namespace {

using testsupport::FakeTranscriptionService;
using testsupport::Reply;
using testsupport::runLoopUntil;
using testsupport::speechAllowed;
using testsupport::SpeechFixtures;

Task<std::string> noKeyStored() {
    co_return std::string();
}

class RealEnginesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = SpeechFixtures::scratchFolder("retranscribe-real");
        recording_ = folder_ / "recording.m4a";
        // A saved take as the recorder keeps it: AAC in .m4a.
        ASSERT_EQ(SpeechFixtures::run({"ffmpeg", "-v", "error", "-y", "-f", "s16le", "-ar", "16000",
                                       "-ac", "1", "-i", SpeechFixtures::kGoForward.string(),
                                       "-c:a", "aac", recording_.string()}),
                  0);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    std::shared_ptr<ReTranscribeModel> makeModel(std::vector<ReTranscribeEngineOption> options) {
        ReTranscribeModel::Parts parts;
        parts.dictation.id = Uuid::random();
        parts.dictation.rawText = "um what was said at the time";
        parts.dictation.localeIdentifier = "en-US";
        parts.resolveAudioURL = [] { return std::optional<std::filesystem::path>(recording_); };
        parts.makeEngines = [options] { return options; };
        parts.styles = StylePreset::builtIns();
        parts.style = StylePreset::standard();
        parts.makeReTranscriber = [this] {
            ReTranscriber made;
            made.makeRefiner = [] {
                return std::make_shared<StagedTextRefiner>(StandardCleanup::makeRefiner({}, {}));
            };
            made.worker = &workers_;
            return made;
        };
        return std::make_shared<ReTranscribeModel>(std::move(parts), loop_);
    }

    // Starts the chosen option and runs the loop until the attempt's task has ended.
    void runToEnd(ReTranscribeModel& model, int option) {
        model.setEngineIndex(option);
        const std::optional<Handle<void>> task = model.start();
        ASSERT_TRUE(task);
        runLoopUntil(loop_, [&] { return task->done(); });
        EXPECT_FALSE(model.isRunning());
    }

    static std::shared_ptr<OnlineAudioTranscriber>
    online(const FakeTranscriptionService& service,
           OnlineAudioTranscriber::Credential credential = {}) {
        const OnlineTranscriptionConfiguration configuration{
            OnlineTranscriptionProvider::openAICompatible, service.url("/v1"), "whisper-1", "", 30};
        auto transport = std::make_shared<PrivateHTTPTransport>();
        if (credential) {
            return std::make_shared<OnlineAudioTranscriber>(configuration, std::move(credential),
                                                            transport);
        }
        return std::make_shared<OnlineAudioTranscriber>(
            OnlineAudioTranscriber::withKey(configuration, "sk-test", transport));
    }

    static inline std::filesystem::path folder_;
    static inline std::filesystem::path recording_;
    RunLoopExecutor loop_;
    ThreadPool workers_{1};
};

TEST_F(RealEnginesTest, TheSystemEngineHearsTheSavedRecordingAgain) {
    ASSERT_TRUE(std::filesystem::exists(SpeechFixtures::kGoForward))
        << "pocketsphinx-testdata is not installed";
    const auto model = makeModel(
        {ReTranscribeEngineOption::savedTranscript(),
         ReTranscribeEngineOption("System speech engine",
                                  std::make_shared<SystemAudioFileTranscriber>(
                                      std::make_shared<PocketSphinxRuntime>(), speechAllowed))});
    runToEnd(*model, 1);
    ASSERT_TRUE(model->result()) << model->errorText().value_or("");
    EXPECT_EQ(model->result()->engineLabel, "System speech engine");
    EXPECT_NE(model->result()->rawText.find("forward"), std::string::npos)
        << model->result()->rawText;
    EXPECT_NE(model->result()->cleanedText.find("forward"), std::string::npos)
        << model->result()->cleanedText;

    // The saved transcript through the standard cleanup: the filler goes.
    runToEnd(*model, 0);
    ASSERT_TRUE(model->result());
    EXPECT_EQ(model->result()->rawText, "um what was said at the time");
    EXPECT_EQ(model->result()->cleanedText.find("um "), std::string::npos)
        << model->result()->cleanedText;
}

TEST_F(RealEnginesTest, TheOnlineEngineSendsTheRecordingAndShowsTheAnswer) {
    FakeTranscriptionService service({Reply{200, R"({"text":"Go forward ten meters."})"}});
    const auto model = makeModel(
        {ReTranscribeEngineOption::savedTranscript(),
         ReTranscribeEngineOption("OpenAI-compatible API · sends audio", online(service))});
    runToEnd(*model, 1);
    ASSERT_TRUE(model->result()) << model->errorText().value_or("");
    EXPECT_EQ(model->result()->rawText, "Go forward ten meters.");
    EXPECT_EQ(model->result()->engineLabel, "OpenAI-compatible API · sends audio");
    ASSERT_EQ(service.count(), 1u);
    EXPECT_EQ(service.uploads()[0].authorization, "Bearer sk-test");
}

TEST_F(RealEnginesTest, AnOnlineEngineWithoutAKeySaysSoAndSendsNothing) {
    FakeTranscriptionService service;
    const auto model =
        makeModel({ReTranscribeEngineOption("online", online(service, noKeyStored))});
    runToEnd(*model, 0);
    EXPECT_FALSE(model->result());
    EXPECT_EQ(model->errorText(),
              "Couldn't re-transcribe: Add an API key for this transcription endpoint.");
    EXPECT_EQ(service.count(), 0u);
}

// Cancelled while the upload is in flight: the sheet is idle at once, and the answer that
// comes afterwards is not shown.
TEST_F(RealEnginesTest, ACancelledOnlineAttemptShowsNoLateAnswer) {
    FakeTranscriptionService service({Reply{200, R"({"text":"too late"})"}});
    service.hold();
    const auto model = makeModel({ReTranscribeEngineOption("online", online(service))});
    const std::optional<Handle<void>> task = model->start();
    ASSERT_TRUE(task);
    runLoopUntil(loop_, [&] { return service.held() == 1 || task->done(); });
    ASSERT_EQ(service.held(), 1u);
    model->cancel();
    EXPECT_FALSE(model->isRunning());
    service.release();
    runLoopUntil(loop_, [&] { return task->done(); });
    EXPECT_FALSE(model->result());
    EXPECT_FALSE(model->errorText());
    EXPECT_FALSE(model->isRunning());
    EXPECT_EQ(service.count(), 1u);
}

} // namespace
} // namespace orlune
