/*
 * Runs one dictation from sound server to final text, with a loopback service giving the
 * transcription. The test thread drives the run loop while a second thread feeds the speech and
 * then asks for the stop. The two meet at an atomic flag that the wrapped capture raises once it
 * has started. Afterwards the events, the upload, the recordings folder and the library's writer
 * are checked against the same take.
 */
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"
#include "OrluneSpeech/Online/OnlineMicrophoneCapture.hpp"
#include "OrluneSpeech/Online/OnlineSpeechTranscriber.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"
#include "tests/OrluneSpeech/Online/OnlineFixtures.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Net/TransportCalls.hpp"
#include "tests/Support/Speech/TranscriptOutcome.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orlune {
namespace {

using namespace std::chrono_literals;

// The real capture, saying when its microphone runs.
class WatchedCapture final : public OnlineAudioCapturing {
public:
    WatchedCapture(std::shared_ptr<OnlineMicrophoneCapture> real,
                   std::shared_ptr<std::atomic<bool>> running)
        : real_(std::move(real))
        , running_(std::move(running)) {}
    bool wasInterrupted() const override { return real_->wasInterrupted(); }
    Stream<PCMBuffer> start() override {
        // The flag goes up only after the real start has returned, so the player never feeds
        // speech to a capture that is still starting. If start throws, the flag stays false.
        Stream<PCMBuffer> buffers = real_->start();
        *running_ = true;
        return buffers;
    }
    void stop() override { real_->stop(); }
    std::filesystem::path finish() override { return real_->finish(); }
    std::filesystem::path keep() override { return real_->keep(); }
    void discard() override { real_->discard(); }
    std::string gatedTranscript(std::string text) const override {
        return real_->gatedTranscript(std::move(text));
    }

private:
    std::shared_ptr<OnlineMicrophoneCapture> real_;
    std::shared_ptr<std::atomic<bool>> running_;
};

using Outcome = testsupport::TranscriptOutcome;
using testsupport::drainTranscript;

// A spoken take through the private sound server, recorded, uploaded to a loopback service
// and answered as one final event; the library's writer hears the same take.
TEST(OnlineLiveTake, ASpokenTakeIsRecordedAndUploaded) {
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    const auto folder = testsupport::SpeechFixtures::scratchFolder("online-live");
    const auto raw = server->makeSpeech("go forward ten meters", 3.0, folder);
    const auto recordings = folder / "recordings";

    // The single prepared answer; its text is what the final event must carry.
    testsupport::FakeTranscriptionService service(
        {{200, R"({"text":"go forward ten meters"})", {}}});
    // The endpoint is already the loopback address, so the plain transport serves here without
    // LoopbackTransport.
    const auto online = std::make_shared<OnlineAudioTranscriber>(
        OnlineAudioTranscriber::withKey(testsupport::openAIConfiguration(service.url("/v1")),
                                        "sk-test", std::make_shared<PrivateHTTPTransport>()));
    const auto library = std::make_shared<LiveAudioTap>();
    // Opened before the run so that the tap has a file to write when the first buffer arrives.
    library->begin(folder / "library.m4a");

    RunLoopExecutor loop;
    const auto running = std::make_shared<std::atomic<bool>>(false);
    OnlineSpeechTranscriber::Dependencies dependencies;
    dependencies.executor = &loop;
    // Captures shared pointers and a path by value, so the factory holds all it needs whenever the
    // transcriber calls it. The same library tap goes to the capture and to the transcriber.
    dependencies.makeCapture = [library, recordings, running] {
        OnlineMicrophoneCapture::Options options;
        options.folder = recordings;
        return std::make_shared<WatchedCapture>(
            std::make_shared<OnlineMicrophoneCapture>(library, std::move(options)), running);
    };
    const auto transcriber = OnlineSpeechTranscriber::make(online, library, dependencies);
    transcriber->beginRun();

    // Needs its own thread because this one is busy in runUntil. It uses the test's locals by
    // reference, so it must be joined before they go out of scope.
    std::thread player([&] {
        ASSERT_TRUE(testsupport::eventually([&] { return running->load(); }, 20s));
        testsupport::PulseFeeder feeder(server->fifo(), raw);
        EXPECT_TRUE(feeder.wait());
        std::this_thread::sleep_for(300ms); // let the last buffers through
        transcriber->requestStop();
    });
    Handle<Outcome> handle =
        spawn(loop, drainTranscript(transcriber->transcribe("en-US", {"Orlune"})));
    // The transcription was spawned on this loop and advances only while the loop runs.
    loop.runUntil([&] { return handle.done(); });
    player.join();
    const Outcome outcome = handle.take();

    EXPECT_FALSE(outcome.error);
    // An assertion rather than an expectation, since the next lines index both events.
    ASSERT_EQ(outcome.events.size(), 2U);
    EXPECT_EQ(outcome.events[0], TranscriptEvent::transcribing());
    EXPECT_EQ(outcome.events[1], TranscriptEvent::finalized("go forward ten meters"));
    // Shows that the take was sent once, and guards the index below.
    ASSERT_EQ(service.count(), 1U);
    const auto upload = service.uploads()[0];
    const auto& file = upload.parts.at("file");
    EXPECT_EQ(file.filename, "recording.m4a");
    EXPECT_EQ(file.contentType, "audio/mp4");
    // An MPEG-4 file opens with a 4-byte box size, so the box type is found at offset 4.
    EXPECT_EQ(file.content.substr(4, 4), "ftyp") << "an MPEG-4 file";
    // The prompt comes from the word list given to transcribe, and the language is en-US cut down
    // to en.
    EXPECT_EQ(upload.parts.at("prompt").content, "Orlune");
    EXPECT_EQ(upload.parts.at("language").content, "en");
    // is_empty throws for a missing path, so this also requires that the folder itself is still
    // there.
    EXPECT_TRUE(std::filesystem::is_empty(recordings)) << "the uploaded take is deleted";
    const auto heard = library->finish(false);
    ASSERT_TRUE(heard);
    // The bound sits a little under the 3.0 asked of makeSpeech, as a live take need not match it
    // exactly.
    EXPECT_GT(*heard, 2.5);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace orlune
