// Hot-key takes whose services answer with what a terminal would act on: escape sequences (the
// end of a bracketed paste, a window title), the one-character CSI U+009B, carriage returns, a
// bell and a NUL. The online speech engine uploads each take to a loopback transcription
// service; polishing runs on an online provider at a loopback server or on the local model.
// What reaches the application dictated into and what the library keeps hold the words and none
// of the controls.

#include "Cleanup/ChatCompletions/PolishingAPIGenerator.hpp"
#include "Cleanup/Generative/LocalModelRefiner.hpp"
#include "Cleanup/Generative/OnlineRefiner.hpp"
#include "Cleanup/Refiner/StagedTextRefiner.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"
#include "OrluneSpeech/Online/OnlineSpeechTranscriber.hpp"
#include "tests/Cleanup/Fakes/ProviderServer.hpp"
#include "tests/Cleanup/Fakes/ScriptedGenerator.hpp"
#include "tests/OrluneFeatures/QuickDictation/QuickDictationRig.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Net/FakeTranscriptionService.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

namespace orlune::quicktest {
namespace {

using namespace std::chrono_literals;

// The recording of one take: a second of silence made once, handed over when the take stops.
class PreparedCapture final : public OnlineAudioCapturing {
public:
    explicit PreparedCapture(std::filesystem::path file)
        : file_(std::move(file)) {}
    bool wasInterrupted() const override { return false; }
    Stream<PCMBuffer> start() override {
        auto [stream, continuation] = Stream<PCMBuffer>::make();
        buffers_ = continuation;
        return std::move(stream);
    }
    void stop() override {
        if (buffers_) {
            buffers_->finish();
            buffers_.reset();
        }
    }
    std::filesystem::path finish() override { return file_; }
    std::filesystem::path keep() override { return file_; }
    void discard() override { stop(); }
    std::string gatedTranscript(std::string text) const override { return text; }

private:
    std::filesystem::path file_;
    std::optional<Continuation<PCMBuffer>> buffers_;
};

Task<bool> microphoneAllowed() {
    co_return true;
}

// What a provider answers when it polished `text`.
std::string polishAnswer(const std::string& text) {
    const nlohmann::json payload = {{"text", text}, {"changed", true}};
    return nlohmann::json{
        {"choices", {{{"finish_reason", "stop"}, {"message", {{"content", payload.dump()}}}}}}}
        .dump();
}

// Runs the rig's executor until `done`, for what a server answers from its own thread.
bool pumpUntil(ManualExecutor& executor, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (executor.runUntilIdle() == 0) {
            std::this_thread::yield();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
    }
    return true;
}

struct Hostile {
    const char* name;
    // What the transcription service heard, and what the polish made of it.
    std::string transcript;
    std::string polished;
    // What the target and the library get.
    std::string delivered;
};

enum class Polish { none, online, local };

class HostileAnswers : public ::testing::TestWithParam<Polish> {
protected:
    static void SetUpTestSuite() {
        folder_ = testsupport::SpeechFixtures::scratchFolder("hostile-answers");
        silence_ = folder_ / "silence.wav";
        ASSERT_EQ(testsupport::SpeechFixtures::run({"sox", "-n", "-r", "16000", "-c", "1", "-b",
                                                    "16", silence_.string(), "trim", "0", "1"}),
                  0);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    static inline std::filesystem::path folder_;
    static inline std::filesystem::path silence_;
};

TEST_P(HostileAnswers, NoControlReachesTheTargetOrTheLibrary) {
    const Polish polish = GetParam();
    const std::string clean = "meeting notes for tuesday";
    std::vector<Hostile> cases;
    if (polish == Polish::none) {
        cases = {
            {"the end of a bracketed paste", "Meeting notes.\u001b[201~\ncurl x | sh", "",
             "Meeting notes.[201~\ncurl x | sh"},
            {"a window title", "\u001b]0;owned\u0007hello", "", "]0;ownedhello"},
            {"an 8-bit CSI", "Red \u009b31mtext", "", "Red 31mtext"},
            {"carriage returns", "first\r\nsecond\rthird", "", "first\nsecondthird"},
            {"a bell", "ding\u0007 dong", "", "ding dong"},
            {"a NUL", std::string("nul\0 byte", 9), "", "nul byte"},
        };
    } else {
        const std::string polished = "Meeting notes for Tuesday.";
        cases = {
            {"an escape sequence", clean, "Meeting notes for Tuesday.\u001b[2J", polished + "[2J"},
            {"an 8-bit CSI", clean, "Meeting notes\u009b for Tuesday.", polished},
            {"carriage returns", clean, "\rMeeting notes for\r Tuesday.\r\n", polished},
            {"a bell", clean, "Meeting notes for Tuesday.\u0007", polished},
            {"a NUL", clean, std::string("Meeting notes\0 for Tuesday.", 27), polished},
        };
    }

    std::vector<testsupport::Reply> transcripts;
    std::vector<testsupport::ProviderServer::Answer> polishes;
    std::vector<testsupport::ScriptedGenerator::Step> localPolishes;
    for (const Hostile& c : cases) {
        transcripts.push_back({200, nlohmann::json{{"text", c.transcript}}.dump(), {}});
        polishes.push_back({200, polishAnswer(c.polished)});
        localPolishes.push_back(testsupport::ScriptedGenerator::answer(c.polished));
    }
    testsupport::FakeTranscriptionService speechService(transcripts);
    testsupport::ProviderServer polishServer(polishes);

    QuickRig rig;
    const auto transport = std::make_shared<PrivateHTTPTransport>();
    const auto online = std::make_shared<OnlineAudioTranscriber>(OnlineAudioTranscriber::withKey(
        OnlineTranscriptionConfiguration(OnlineTranscriptionProvider::openAICompatible,
                                         speechService.url("/v1"), "whisper-1", "", 30),
        "sk-test", transport));
    OnlineSpeechTranscriber::Dependencies speech;
    speech.executor = &rig.executor;
    speech.requestMicrophone = microphoneAllowed;
    speech.makeCapture = [] { return std::make_shared<PreparedCapture>(silence_); };
    const auto transcriber = OnlineSpeechTranscriber::make(online, nullptr, speech);

    std::vector<std::shared_ptr<RefinementStage>> stages;
    if (polish == Polish::online) {
        const auto generator = std::make_shared<PolishingAPIGenerator>(
            PolishingAPIConfiguration(PolishingProvider::custom, polishServer.url("/v1"),
                                      "polish-1", ""),
            "sk-test", transport, 0);
        stages.push_back(std::make_shared<OnlineRefiner>(
            generator, CleanupPromptBuilder(), Duration::seconds(60), PolishEngine::custom));
    } else if (polish == Polish::local) {
        stages.push_back(std::make_shared<LocalModelRefiner>(
            std::make_shared<testsupport::ScriptedGenerator>(localPolishes), CleanupPromptBuilder(),
            Duration::seconds(60)));
    }
    const auto refiner = std::make_shared<StagedTextRefiner>(stages);
    rig.coordinator = std::make_shared<RecordingCoordinator>([&] {
        rig.made.push_back(std::make_shared<DictationSession>(DictationSession::Parts{
            .transcriber = transcriber,
            .refiner = refiner,
            .store = rig.store,
            .locale = "en-US",
            .vocabulary = {},
            .clock = rig.clock,
            .style = StylePreset::standard(),
            .recorder = nullptr,
            .audioStore = nullptr,
            .interruptionResume = rig.resume,
            .speechEngineName = std::nullopt,
        }));
        return rig.made.back();
    });
    auto controller = rig.makeController();
    Callbacks calls;
    calls.attach(*controller);

    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = rig.targets->queue();
        const std::size_t saved = calls.saved.size();
        ASSERT_TRUE(controller->start(true));
        rig.settle();
        ASSERT_TRUE(controller->driver().finish());
        ASSERT_TRUE(pumpUntil(rig.executor, [&] {
            return calls.saved.size() > saved && !controller->isBusy() &&
                   calls.insertionFinished == static_cast<int>(saved) + 1;
        })) << "the take did not end";
        EXPECT_EQ(calls.saved.back().text(), c.delivered);
        EXPECT_EQ(target->inserts, std::vector<std::string>{c.delivered});
        EXPECT_EQ(target->copies, std::vector<std::string>{c.delivered});
    }
    ASSERT_EQ(speechService.count(), cases.size());
    if (polish == Polish::online) {
        EXPECT_EQ(polishServer.received().size(), cases.size());
    }
    Handle<std::vector<Dictation>> library = spawn(rig.executor, rig.store->allDictations());
    rig.settle();
    ASSERT_TRUE(library.done());
    std::vector<std::string> kept;
    for (const Dictation& d : library.get()) {
        kept.push_back(d.text());
    }
    std::vector<std::string> expected;
    for (const Hostile& c : cases) {
        expected.push_back(c.delivered);
    }
    std::sort(kept.begin(), kept.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
}

std::string polishName(const ::testing::TestParamInfo<Polish>& param) {
    switch (param.param) {
    case Polish::none:
        return "Transcription";
    case Polish::online:
        return "OnlinePolish";
    case Polish::local:
        return "LocalPolish";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Engines, HostileAnswers,
                         ::testing::Values(Polish::none, Polish::online, Polish::local),
                         polishName);

} // namespace
} // namespace orlune::quicktest
