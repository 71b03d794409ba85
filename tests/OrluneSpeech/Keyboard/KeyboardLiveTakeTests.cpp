// A real keyboard take: espeak-ng speech played into the private PulseAudio's pipe source,
// recorded by the keyboard microphone session as 16 kHz mono AAC, kept by the take recorder and
// transcribed by the system speech engine through the take transcriber.

#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "OrluneSpeech/Keyboard/KeyboardMicrophoneSession.hpp"
#include "OrluneSpeech/Keyboard/KeyboardTakeAudioRecorder.hpp"
#include "OrluneSpeech/Keyboard/KeyboardTakeTranscriber.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"
#include "tests/OrluneSpeech/Keyboard/KeyboardFixtures.hpp"
#include "tests/Support/Audio/AudioFileProbe.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <thread>

namespace orlune {
namespace {

using namespace std::chrono_literals;

Task<bool> granted() {
    co_return true;
}

// What the keyboard side binds: the transcriber's callbacks drive the session, and the finished
// take is handed to the recorder before the transcriber deletes it.
struct Bridge {
    std::shared_ptr<KeyboardMicrophoneSession> session;
    std::shared_ptr<KeyboardTakeAudioRecorder> recorder;
    std::function<void()> onRecording;
    std::filesystem::path takeFile;
};

Task<void> beginTake(std::shared_ptr<Bridge> bridge) {
    bridge->session->beginTake();
    bridge->onRecording();
    co_return;
}
Task<std::filesystem::path> finishTake(std::shared_ptr<Bridge> bridge) {
    const KeyboardAudioTake take = co_await bridge->session->finishTake();
    bridge->recorder->retainTake(take);
    bridge->takeFile = take.url;
    co_return take.url;
}
Task<void> cancelTake(std::shared_ptr<Bridge> bridge) {
    co_await bridge->session->cancelTake();
}
Task<bool> wasInterrupted(std::shared_ptr<Bridge> bridge) {
    co_return bridge->session->wasInterrupted();
}

struct Result {
    std::vector<TranscriptEvent> events;
    std::string error;
    std::optional<RecordedAudio> audio;
};

Task<Result> liveTake(std::shared_ptr<Bridge> bridge,
                      std::shared_ptr<KeyboardTakeTranscriber> transcriber, Uuid id) {
    Result result;
    co_await bridge->session->activate();
    co_await bridge->recorder->start(id);
    transcriber->beginRun();
    Stream<TranscriptEvent> stream = transcriber->transcribe("en-US");
    try {
        while (auto event = co_await stream.next()) {
            result.events.push_back(*event);
        }
    } catch (...) {
        result.error = userFacingDescription(std::current_exception());
    }
    std::optional<RecordedAudio> audio = co_await bridge->recorder->stop();
    result.audio = std::move(audio);
    co_await bridge->session->deactivate();
    co_return result;
}

TEST(KeyboardLiveTakeTests, SpeechThroughThePipeSourceIsRecordedKeptAndTranscribed) {
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    const auto folder = testsupport::SpeechFixtures::scratchFolder("keyboard-live");
    const auto raw = server->makeSpeech("go forward ten meters", 4.0, folder);

    RunLoopExecutor loop;
    KeyboardMicrophoneSession::Options options;
    options.directoryOverride = folder / "takes";
    options.mainExecutor = &loop;
    // The pipe source may deliver nothing before the speech starts; only a real stall counts.
    options.inputTimeout = 60;
    auto bridge = std::make_shared<Bridge>();
    bridge->session = std::make_shared<KeyboardMicrophoneSession>(std::move(options));
    const auto store = std::make_shared<AudioFileStore>(folder / "audio");
    bridge->recorder = std::make_shared<KeyboardTakeAudioRecorder>(store);

    std::atomic<bool> recording{false};
    bridge->onRecording = [&recording] { recording = true; };
    const auto files = std::make_shared<SystemAudioFileTranscriber>(
        std::make_shared<PocketSphinxRuntime>(), granted);
    const auto transcriber = KeyboardTakeTranscriber::make(
        files,
        {[bridge] { return beginTake(bridge); }, [bridge] { return finishTake(bridge); },
         [bridge] { return cancelTake(bridge); }, [bridge] { return wasInterrupted(bridge); }},
        loop);

    std::thread player([&] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!recording && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        if (recording) {
            testsupport::PulseFeeder feeder(server->fifo(), raw);
            EXPECT_TRUE(feeder.wait());
            std::this_thread::sleep_for(500ms); // let the last buffers through
        }
        transcriber->requestStop();
    });
    const Uuid id = Uuid::random();
    const Handle<Result> take = spawn(loop, liveTake(bridge, transcriber, id));
    loop.runUntil([&take] { return take.done(); });
    player.join();
    const Result result = take.get();
    bridge.reset();
    loop.runUntil([] { return true; });

    EXPECT_TRUE(result.error.empty()) << result.error;
    ASSERT_EQ(result.events.size(), 2U);
    EXPECT_EQ(result.events[0], TranscriptEvent::transcribing());
    EXPECT_EQ(result.events[1].kind(), TranscriptEvent::Kind::finalized);
    // The recogniser hears synthetic speech only roughly; that it hears words is what counts.
    EXPECT_FALSE(result.events[1].text().empty());
    std::cout << "keyboard take transcript: " << result.events[1].text() << "\n";

    // The take file went after transcription; the recorder's copy is the take's audio.
    EXPECT_TRUE(testsupport::filesIn(folder / "takes").empty());
    ASSERT_TRUE(result.audio.has_value());
    EXPECT_EQ(result.audio->filename, id.uuidString() + ".m4a");
    EXPECT_GT(result.audio->duration.toSeconds(), 3.0);
    const auto probe = testsupport::AudioFileProbe::read(store->url(result.audio->filename));
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->codec, "aac");
    EXPECT_EQ(probe->sampleRate, 16000);
    EXPECT_EQ(probe->channels, 1);
    EXPECT_GT(probe->rms, 0.001);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace orlune
