// One keyboard take on real parts: the keyboard stand-in, a process of its own, asks for a take
// through the shared files; the host's controller runs it on the keyboard microphone session
// (speech played into the private PulseAudio's pipe source), the take transcriber hands the
// take to the system speech engine, the standard cleanup polishes it, the take recorder keeps
// its audio, and the keyboard claims the text.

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
#include "OrluneFeatures/KeyboardVoice/KeyboardTakeRecorderReport.hpp"
#include "OrluneFeatures/KeyboardVoice/KeyboardVoiceSessionController.hpp"
#include "OrluneSpeech/Keyboard/KeyboardMicrophoneSession.hpp"
#include "OrluneSpeech/Keyboard/KeyboardTakeAudioRecorder.hpp"
#include "OrluneSpeech/Keyboard/KeyboardTakeTranscriber.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"
#include "tests/OrluneFeatures/KeyboardVoice/KeyboardVoiceFakes.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Process/PipedChild.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <thread>

namespace orlune {
namespace {

using namespace std::chrono_literals;

// What the host binds for a take: the take transcriber's callbacks drive the keyboard
// microphone session, and the finished take goes to the recorder before its file is deleted.
struct Bridge {
    // Driven by both the controller's microphone callbacks and the transcriber's, so the two act
    // on one session.
    std::shared_ptr<KeyboardMicrophoneSession> microphone;
    // Replaced by makeTake for each take, and set before the transcriber that needs it exists.
    std::shared_ptr<KeyboardTakeAudioRecorder> recorder;
    // Atomic because the player thread polls it while the take runs elsewhere. Nothing sets it
    // back, so it serves a single take.
    std::atomic<bool> recording{false};
};

// These helpers are free coroutines that take their shared pointer by value: the copy lives in the
// coroutine frame and keeps the object alive across each suspension. A coroutine lambda would
// leave its capture in the closure instead.
Task<void> beginTake(std::shared_ptr<Bridge> bridge) {
    // The microphone must be taking audio before the flag goes up, because the player starts the
    // speech as soon as it sees the flag. If beginTake() throws, the flag stays down and the
    // player reports the failure.
    bridge->microphone->beginTake();
    bridge->recording = true;
    co_return;
}
Task<std::filesystem::path> finishTake(std::shared_ptr<Bridge> bridge) {
    const KeyboardAudioTake take = co_await bridge->microphone->finishTake();
    // The recorder gets the take before its path is returned, since the caller may delete the file
    // once it has been transcribed.
    bridge->recorder->retainTake(take);
    co_return take.url;
}
Task<void> cancelTake(std::shared_ptr<Bridge> bridge) {
    co_await bridge->microphone->cancelTake();
}
Task<bool> wasInterrupted(std::shared_ptr<Bridge> bridge) {
    co_return bridge->microphone->wasInterrupted();
}
// Answers the file transcriber's permission question without asking anyone.
Task<bool> granted() {
    co_return true;
}
Task<void> activate(std::shared_ptr<KeyboardMicrophoneSession> microphone) {
    co_await microphone->activate();
}
Task<void> deactivate(std::shared_ptr<KeyboardMicrophoneSession> microphone) {
    co_await microphone->deactivate();
}

// A permission request that completes without throwing counts as granted.
Task<void> nothing() {
    co_return;
}

// Three threads take part. This one runs the main loop that drives the controller, the reader
// collects what the keyboard process prints, and the player feeds the speech and then signals
// Finish. The loop runs until the keyboard's output has ended, and only then are the results
// compared.
TEST(KeyboardVoiceLive, TheKeyboardGetsTheTextOfSpeechFromThePipeSource) {
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    const auto folder = testsupport::SpeechFixtures::scratchFolder("keyboard-live");
    const auto speech = server->makeSpeech("The company reported a loss.", 4.0, folder);
    // The controller's store and the keyboard process both open this folder; it is the channel
    // between them.
    const auto shared = folder / "group" / "KeyboardVoice";
    // Creating this file is the player's signal to the keyboard process to tap Finish.
    const auto finishFile = folder / "finish";

    // Both executors are declared before the objects that keep pointers to them, so they are
    // destroyed last.
    ThreadPool workers(2);
    RunLoopExecutor main;
    KeyboardMicrophoneSession::Options options;
    options.directoryOverride = folder / "takes";
    options.mainExecutor = &main;
    // The pipe source may deliver nothing before the speech starts; only a real stall counts.
    options.inputTimeout = 60;
    auto bridge = std::make_shared<Bridge>();
    bridge->microphone = std::make_shared<KeyboardMicrophoneSession>(std::move(options));
    auto audioStore = std::make_shared<AudioFileStore>(folder / "OrluneAudio");
    std::shared_ptr<DictationStore> library = std::make_shared<SqliteDictationStore>(
        DictationModelContainer::makePersistent(false, folder / "support"), workers);
    const auto files = std::make_shared<SystemAudioFileTranscriber>(
        std::make_shared<PocketSphinxRuntime>(), granted);
    // The completion callback holds a reference to this list, so it is declared ahead of the
    // controller that keeps the callback.
    std::vector<Dictation> saved;
    std::shared_ptr<KeyboardTakeAudioRecorder> lastRecorder;

    KeyboardVoiceSessionContext context;
    context.microphone.start = [bridge] { return activate(bridge->microphone); };
    context.microphone.stop = [bridge] { return deactivate(bridge->microphone); };
    context.microphone.inputLevel = [bridge] { return bridge->microphone->inputLevel(); };
    context.requestPermission = [] { return nothing(); };
    // Captures the test's locals by reference, so it may run only while this test is on the stack.
    context.makeTake = [&] {
        // The new recorder goes onto the bridge first, so that finishTake() hands the audio to the
        // same recorder that the dictation session below asks for it.
        bridge->recorder = std::make_shared<KeyboardTakeAudioRecorder>(audioStore);
        lastRecorder = bridge->recorder;
        // The callbacks are positional: begin, finish, cancel, then the interruption check.
        auto transcriber = KeyboardTakeTranscriber::make(
            files,
            {[bridge] { return beginTake(bridge); }, [bridge] { return finishTake(bridge); },
             [bridge] { return cancelTake(bridge); }, [bridge] { return wasInterrupted(bridge); }},
            main);
        auto session = std::make_shared<DictationSession>(DictationSession::Parts{
            .transcriber = transcriber,
            .refiner = std::make_shared<StagedTextRefiner>(StandardCleanup::makeRefiner({}, {})),
            .store = library,
            .locale = "en-US",
            .vocabulary = {},
            .clock = std::make_shared<SystemDateProvider>(),
            .style = StylePreset::standard(),
            .recorder = bridge->recorder,
            .audioStore = audioStore,
            .interruptionResume = std::make_shared<NoInterruptionResume>(),
        });
        // The recorder is wrapped as the take's audio report, through which a failure to keep the
        // audio can reach the controller.
        KeyboardVoiceTakeConfiguration take(
            std::make_shared<DictationTakeSession>(session),
            std::make_shared<KeyboardTakeRecorderReport>(bridge->recorder));
        take.onCompleted = [&saved](const Dictation& d) { saved.push_back(d); };
        return take;
    };
    context.processingDisclosure = [] {
        return std::string("Speech is transcribed on this computer.");
    };
    // Its fixed answer is "Reshaped text.", so a take that wrongly passed through it would fail
    // the word checks below.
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
    // Waiting for the end of the engagement as well keeps a failed start from hanging the loop;
    // the assertion then prints the controller's message. It comes before any thread starts,
    // because leaving the test with an unjoined std::thread would terminate the process.
    main.runUntil([&] { return controller->snapshot().has_value() || !controller->isEngaged(); });
    ASSERT_TRUE(controller->snapshot()) << controller->message().value_or("");

    // The keyboard asks for a take and taps Finish once the speech has been played.
    testsupport::PipedChild peer(ORLUNE_KEYBOARD_PEER,
                                 {"--dir", shared.string(), "dictate", finishFile.string(), "120"});
    // Filled on the reader thread and read here only after the join, so it needs no lock.
    std::vector<std::string> lines;
    // Set once readLines has returned; the main loop below waits for it.
    std::atomic<bool> peerDone{false};
    std::thread reader([&] {
        peer.readLines(std::nullopt, [&](const std::string& line) { lines.push_back(line); });
        peerDone = true;
    });
    std::thread player([&] {
        // Bounds the wait, so a take that never starts fails the test instead of holding the
        // player thread for good.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!bridge->recording && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        if (!bridge->recording) {
            ADD_FAILURE() << "the take never began recording";
        } else {
            testsupport::PulseFeeder feeder(server->fifo(), speech);
            EXPECT_TRUE(feeder.wait());
            std::this_thread::sleep_for(500ms); // the last buffers reach the take
        }
        // Written on both paths, so the keyboard process gets its Finish even when the take never
        // began. The temporary stream closes at the end of the statement, which flushes the line.
        std::ofstream(finishFile) << "finish\n";
    });
    // The take makes progress only while this loop runs, so the joins have to come after it;
    // joining first would leave the player waiting for a take that cannot begin.
    main.runUntil([&] { return peerDone.load(); });
    player.join();
    reader.join();
    const int status = peer.killAndWait();

    // Fatal, because the checks below index both lines: first the word recording, then the text.
    ASSERT_EQ(lines.size(), 2u) << controller->message().value_or("");
    EXPECT_EQ(lines[0], "recording");
    std::cout << "keyboard got: " << lines[1] << "\n";
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string heard = text::lowercased(lines[1]);
    // Lower-cased and limited to two words, since the recogniser's exact wording may vary; "loss"
    // is deliberately not required.
    for (const char* word : {"company", "reported"}) {
        EXPECT_NE(heard.find(word), std::string::npos) << word << " in " << lines[1];
    }
    ASSERT_EQ(saved.size(), 1u);
    // The keyboard must receive exactly the text of the completed dictation, whatever the
    // recogniser heard.
    EXPECT_EQ(saved.front().text(), lines[1]);
    // The take's audio was kept under the dictation's identity.
    ASSERT_TRUE(saved.front().audio);
    EXPECT_TRUE(std::filesystem::exists(audioStore->url(saved.front().audio->filename)));
    EXPECT_EQ(lastRecorder->failureMessage(), std::nullopt);

    // stop() is a task that needs the main loop to finish, so the loop runs until it is done,
    // before the state is checked and the folder removed.
    Handle<void> stopping = spawn(main, controller->stop());
    main.runUntil([&] { return stopping.done(); });
    EXPECT_FALSE(controller->isEngaged());
    EXPECT_FALSE(bridge->microphone->isActive());
    // Drops only the test's own share; the callbacks in context still hold theirs.
    bridge.reset();
    main.runUntil([] { return true; });
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace orlune
