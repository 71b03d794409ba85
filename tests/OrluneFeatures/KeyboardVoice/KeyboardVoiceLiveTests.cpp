// One keyboard take on real parts: the keyboard stand-in, a process of its own, asks for a take
// through the shared files; the host's controller records speech played into the private
// PulseAudio's pipe source, the system speech engine transcribes it, the standard cleanup
// polishes it, and the keyboard claims the text.

#include "Cleanup/Stages/StandardCleanup.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Clock/SystemDateProvider.hpp"
#include "Core/Services/NoInterruptionResume.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "OrluneFeatures/KeyboardVoice/DictationTakeSession.hpp"
#include "OrluneFeatures/KeyboardVoice/KeyboardVoiceSessionController.hpp"
#include "OrluneSpeech/Audio/PulseAudioEngine.hpp"
#include "OrluneSpeech/Capture/AudioEngineCapture.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"
#include "OrluneSpeech/Recording/MicAudioRecorder.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemSpeechTranscriber.hpp"
#include "tests/OrluneFeatures/KeyboardVoice/KeyboardVoiceFakes.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Process/PipedChild.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <future>
#include <iostream>
#include <thread>

namespace orlune {
namespace {

using namespace std::chrono_literals;

// PulseAudio, with a flag raised once the microphone runs.
class WatchedPulseEngine final : public AudioEngine {
public:
    explicit WatchedPulseEngine(std::shared_ptr<std::promise<void>> started)
        : started_(std::move(started)) {}
    std::vector<AudioSourceInfo> sources() override { return real_.sources(); }
    std::optional<std::string> defaultSourceName() override { return real_.defaultSourceName(); }
    void setInputDevice(const std::string& name) override { real_.setInputDevice(name); }
    AudioFormat inputFormat() override { return real_.inputFormat(); }
    void installTap(std::uint32_t frames, const AudioFormat& format, TapBlock block) override {
        real_.installTap(frames, format, std::move(block));
    }
    void removeTap() override { real_.removeTap(); }
    void start() override {
        real_.start();
        if (started_) {
            started_->set_value();
            started_.reset();
        }
    }
    void stop() override { real_.stop(); }

private:
    PulseAudioEngine real_;
    std::shared_ptr<std::promise<void>> started_;
};

Task<void> nothing() {
    co_return;
}

TEST(KeyboardVoiceLive, TheKeyboardGetsTheTextOfSpeechFromThePipeSource) {
    const auto server = testing::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    const auto folder = testing::SpeechFixtures::scratchFolder("keyboard-live");
    const auto speech = server->makeSpeech("The company reported a loss.", 4.0, folder);
    const auto shared = folder / "group" / "KeyboardVoice";
    const auto finishFile = folder / "finish";

    ThreadPool workers(2);
    RunLoopExecutor main;
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> microphoneRuns = started->get_future();
    auto audioStore = std::make_shared<AudioFileStore>(folder / "OrluneAudio");
    std::shared_ptr<DictationStore> library = std::make_shared<SqliteDictationStore>(
        DictationModelContainer::makePersistent(false, folder / "support"), workers);
    std::vector<Dictation> saved;

    KeyboardVoiceSessionContext context;
    context.microphone.start = [] { return nothing(); };
    context.microphone.stop = [] { return nothing(); };
    context.microphone.inputLevel = [] { return 0.0f; };
    context.requestPermission = [] { return nothing(); };
    context.makeTake = [&] {
        auto tap = std::make_shared<LiveAudioTap>();
        SystemSpeechTranscriber::Dependencies engine;
        engine.runtime = std::make_shared<PocketSphinxRuntime>();
        engine.executor = &workers;
        engine.makeCapture = [started](std::shared_ptr<LiveAudioTap> writer) {
            return std::make_unique<AudioEngineCapture>(
                std::move(writer), std::make_unique<WatchedPulseEngine>(started));
        };
        auto session = std::make_shared<DictationSession>(DictationSession::Parts{
            .transcriber = SystemSpeechTranscriber::make(tap, std::move(engine)),
            .refiner = std::make_shared<StagedTextRefiner>(
                StandardCleanup::makeRefiner({}, {}, false, nullptr, {})),
            .store = library,
            .locale = "en-US",
            .vocabulary = {},
            .clock = std::make_shared<SystemDateProvider>(),
            .style = StylePreset::standard(),
            .recorder = std::make_shared<MicAudioRecorder>(audioStore, tap),
            .audioStore = audioStore,
            .interruptionResume = std::make_shared<NoInterruptionResume>(),
        });
        KeyboardVoiceTakeConfiguration take(std::make_shared<DictationTakeSession>(session),
                                            nullptr);
        take.onCompleted = [&saved](const Dictation& d) { saved.push_back(d); };
        return take;
    };
    context.processingDisclosure = [] {
        return std::string("Speech is transcribed on this computer.");
    };
    context.transformer = std::make_shared<testsupport::ScriptedTransformer>();
    context.copyImage = [](const GeneratedImage&) {};
    context.copyText = [](const std::string&) {};

    auto controller = KeyboardVoiceSessionController::make(
        {.makeStore = [shared] { return KeyboardVoiceStore(KeyboardVoiceStorage(shared)); },
         .clock = {},
         .automaticallyPoll = true,
         .main = &main,
         .storeExecutor = &workers});
    controller->engage(context);
    main.runUntil([&] { return controller->snapshot().has_value() || !controller->isEngaged(); });
    ASSERT_TRUE(controller->snapshot()) << controller->message().value_or("");

    // The keyboard asks for a take and taps Finish once the speech has been played.
    testsupport::PipedChild peer(ORLUNE_KEYBOARD_PEER,
                                 {"--dir", shared.string(), "dictate", finishFile.string(), "120"});
    std::vector<std::string> lines;
    std::atomic<bool> peerDone{false};
    std::thread reader([&] {
        peer.readLines(std::nullopt, [&](const std::string& line) { lines.push_back(line); });
        peerDone = true;
    });
    std::thread player([&] {
        if (microphoneRuns.wait_for(60s) != std::future_status::ready) {
            ADD_FAILURE() << "the take's microphone never ran";
        } else {
            testing::PulseFeeder feeder(server->fifo(), speech);
            EXPECT_TRUE(feeder.wait());
            std::this_thread::sleep_for(300ms); // the last buffers reach the engine
        }
        std::ofstream(finishFile) << "finish\n";
    });
    main.runUntil([&] { return peerDone.load(); });
    player.join();
    reader.join();
    const int status = peer.killAndWait();

    ASSERT_EQ(lines.size(), 2u) << controller->message().value_or("");
    EXPECT_EQ(lines[0], "recording");
    std::cout << "keyboard got: " << lines[1] << "\n";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string heard = text::lowercased(lines[1]);
    for (const char* word : {"company", "reported"}) {
        EXPECT_NE(heard.find(word), std::string::npos) << word << " in " << lines[1];
    }
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front().text(), lines[1]);

    Handle<void> stopping = spawn(main, controller->stop());
    main.runUntil([&] { return stopping.done(); });
    EXPECT_FALSE(controller->isEngaged());
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace orlune
