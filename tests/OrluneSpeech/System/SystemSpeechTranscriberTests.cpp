#include "Core/Async/Handle.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/LiveAudioLevel.hpp"
#include "Core/Audio/PreferredAudioInput.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Audio/AudioEngine.hpp"
#include "OrluneSpeech/Audio/PulseAudioEngine.hpp"
#include "OrluneSpeech/Capture/AudioEngineCapture.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemSpeechTranscriber.hpp"
#include "tests/OrluneSpeech/System/FakeSystemSpeechRuntime.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Speech/TranscriptOutcome.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <iostream>
#include <thread>

namespace orlune {

namespace {

using namespace std::chrono_literals;
using E = TranscriptEvent;
using Events = std::vector<TranscriptEvent>;
using testsupport::FakeSystemSpeechRuntime;

// Waits (for real, a bounded time) until `done` holds.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Lets the pool run every job the finished takes still posted (a take ends after it cleared
// its busy flag), so none is dropped with the pool. One worker runs jobs in order.
void settle(ThreadPool& pool) {
    for (int round = 0; round < 3; ++round) {
        std::promise<void> ran;
        pool.post([&ran] { ran.set_value(); });
        ran.get_future().wait();
    }
}

// What the test sees of the microphone: it starts and stops, and the test hands it buffers.
struct Microphone {
    std::mutex lock;
    AudioEngine::TapBlock tap;
    std::atomic<bool> started{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> made{0};

    // One 0.1 s buffer of 16 kHz mono float samples at `level`.
    void deliver(float level) {
        auto buffer = PCMBuffer::make(AudioFormat::float32(16000, 1), 1600);
        buffer->setFrameLength(1600);
        std::fill_n(buffer->floatChannel(0).begin(), 1600, level);
        std::lock_guard guard(lock);
        if (tap) {
            tap(*buffer);
        }
    }
};

class FakeEngine final : public AudioEngine {
public:
    explicit FakeEngine(std::shared_ptr<Microphone> mic)
        : mic_(std::move(mic)) {}
    std::vector<AudioSourceInfo> sources() override { return {{"mic", 1, "Microphone", false}}; }
    std::optional<std::string> defaultSourceName() override { return "mic"; }
    void setInputDevice(const std::string&) override {}
    AudioFormat inputFormat() override { return AudioFormat::float32(16000, 1); }
    void installTap(std::uint32_t, const AudioFormat&, TapBlock block) override {
        std::lock_guard guard(mic_->lock);
        mic_->tap = std::move(block);
    }
    void removeTap() override {
        std::lock_guard guard(mic_->lock);
        mic_->tap = nullptr;
    }
    void start() override { mic_->started = true; }
    void stop() override { mic_->stopped = mic_->started.load(); }

private:
    std::shared_ptr<Microphone> mic_;
};

Task<bool> granted() {
    co_return true;
}
Task<bool> refused() {
    co_return false;
}

using Outcome = testsupport::TranscriptOutcome;
using testsupport::drainTranscript;
using testsupport::orluneErrorOf;

class SystemSpeechTranscriberTest : public ::testing::Test {
protected:
    void TearDown() override { settle(pool_); }

    std::shared_ptr<SystemSpeechTranscriber> make(std::function<Task<bool>()> access = granted) {
        SystemSpeechTranscriber::Dependencies deps;
        deps.runtime = runtime_;
        deps.executor = &pool_;
        deps.requestAccess = std::move(access);
        deps.makeCapture = [this](std::shared_ptr<LiveAudioTap> tap) {
            ++mic_->made;
            auto capture = std::make_unique<AudioEngineCapture>(
                std::move(tap), std::make_unique<FakeEngine>(mic_), &levels_, &preferred_);
            capture_ = capture.get();
            return capture;
        };
        return SystemSpeechTranscriber::make(nullptr, std::move(deps));
    }

    // Feeds `levels` once the microphone runs, waits until the analyzer saw them all, stops.
    std::thread feedThenStop(std::shared_ptr<SystemSpeechTranscriber> transcriber,
                             std::vector<float> levels) {
        return std::thread([this, transcriber, levels] {
            ASSERT_TRUE(eventually([this] { return mic_->started.load(); }));
            const int before = runtime_->analyzeCalls->load();
            for (const float level : levels) {
                mic_->deliver(level);
            }
            const auto expected = before + static_cast<int>(levels.size());
            EXPECT_TRUE(eventually([&] { return runtime_->analyzeCalls->load() >= expected; }));
            transcriber->requestStop();
        });
    }

    ThreadPool pool_{1};
    LiveAudioLevel levels_{32};
    PreferredAudioInput preferred_;
    std::shared_ptr<Microphone> mic_ = std::make_shared<Microphone>();
    // The latest take's capture; valid while that take runs.
    std::atomic<AudioEngineCapture*> capture_{nullptr};
    std::shared_ptr<FakeSystemSpeechRuntime> runtime_ = std::make_shared<FakeSystemSpeechRuntime>();
};

TEST_F(SystemSpeechTranscriberTest, ResultsBecomeEventsAndTheTakeEndsWithOneTerminalEvent) {
    runtime_->perCall = {
        {{"Hello", false}}, {{"Hello there", true}}, {{"how", false}}, {{"how are you", true}}};
    auto transcriber = make();
    EXPECT_EQ(transcriber->engine(), TranscriptionEngine::appleSpeechAnalyzer);
    transcriber->beginRun();
    std::thread feeder = feedThenStop(transcriber, {0.1F, 0.1F, 0.1F, 0.1F});
    const Outcome outcome =
        runBlocking(drainTranscript(transcriber->transcribe("en_US", {"Orlune"})));
    feeder.join();
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(
        outcome.events,
        (Events{E::volatile_("Hello"), E::finalized("Hello there"), E::volatile_("Hello there how"),
                E::finalized("Hello there how are you"), E::finalized("Hello there how are you")}));
    EXPECT_TRUE(mic_->stopped);
    EXPECT_TRUE(eventually([&] { return !transcriber->isBusy(); }));
}

TEST_F(SystemSpeechTranscriberTest, AQuietTakeEndsWithTheEmptyText) {
    runtime_->perCall = {{{"ghost words", true}}};
    auto transcriber = make();
    std::thread feeder = feedThenStop(transcriber, {0.0F, 0.0F, 0.0F});
    const Outcome outcome = runBlocking(drainTranscript(transcriber->transcribe("en-US")));
    feeder.join();
    ASSERT_FALSE(outcome.events.empty());
    EXPECT_EQ(outcome.events.back(), E::finalized(""));
}

// The running take keeps its stop: a second transcribe (and the beginRun before it) must not
// take over the stop signal, or the first take's microphone would stay open.
TEST_F(SystemSpeechTranscriberTest, ASecondTakeWhileOneRunsIsRefused) {
    runtime_->perCall = {{{"first take", true}}};
    auto transcriber = make();
    std::thread second([&] {
        ASSERT_TRUE(eventually([this] { return mic_->started.load(); }));
        transcriber->beginRun();
        const Outcome refused = runBlocking(drainTranscript(transcriber->transcribe("en-US")));
        EXPECT_TRUE(refused.events.empty());
        EXPECT_EQ(orluneErrorOf(refused.error),
                  OrluneError::transcriberUnavailable("Another transcription is still running."));
        mic_->deliver(0.1F); // two loud buffers: the meter's presence onset
        mic_->deliver(0.1F);
        EXPECT_TRUE(eventually([this] { return runtime_->analyzeCalls->load() >= 2; }));
        transcriber->requestStop();
    });
    const Outcome first = runBlocking(drainTranscript(transcriber->transcribe("en-US")));
    second.join();
    EXPECT_FALSE(first.error);
    ASSERT_FALSE(first.events.empty());
    EXPECT_EQ(first.events.back(), E::finalized("first take"));
    EXPECT_TRUE(mic_->stopped);
    EXPECT_EQ(mic_->made, 1);

    // Once it ended, a new take runs normally.
    EXPECT_TRUE(eventually([&] { return !transcriber->isBusy(); }));
    transcriber->beginRun();
    transcriber->requestStop();
    const Outcome next = runBlocking(drainTranscript(transcriber->transcribe("en-US")));
    EXPECT_EQ(orluneErrorOf(next.error), OrluneError::audioInputProducedNothing());
    EXPECT_EQ(mic_->made, 2);
}

TEST_F(SystemSpeechTranscriberTest, AStopBeforeTheMicrophoneStartsEndsTheTakeAtOnce) {
    auto transcriber = make();
    transcriber->beginRun();
    transcriber->requestStop();
    const Outcome outcome = runBlocking(drainTranscript(transcriber->transcribe("en-US")));
    EXPECT_TRUE(mic_->started);
    EXPECT_TRUE(mic_->stopped);
    EXPECT_TRUE(outcome.events.empty());
    EXPECT_EQ(orluneErrorOf(outcome.error), OrluneError::audioInputProducedNothing());
    EXPECT_EQ(runtime_->analyzeCalls->load(), 0);
}

// Runs each job at once on the thread that posts it: a task on it hears the end of a stream
// inside the producer's finish, before the producer's next step.
class InlineExecutor final : public Executor {
public:
    void post(Job job) override { job(); }
    void postAt(TimePoint, Job job) override { job(); }
    TimePoint now() const override { return Clock::now(); }
    bool isCurrent() const override { return true; }
};

// What the consumer saw the moment the first take's stream ended, having begun the next take
// and asked it to stop there and then, as a quick second tap of a held shortcut does.
struct EndSeen {
    bool busy = true;
};

Task<void> endThenTapAgain(std::shared_ptr<SystemSpeechTranscriber> transcriber,
                           std::promise<EndSeen>& seen) {
    Task<Outcome> draining = drainTranscript(transcriber->transcribe("en-US"));
    co_await std::move(draining);
    EndSeen now;
    now.busy = transcriber->isBusy();
    transcriber->beginRun();
    transcriber->requestStop();
    seen.set_value(now);
}

// The take is over when its stream ends: the next take begun and stopped at that moment keeps
// its stop, so its microphone opens and closes at once instead of staying open.
TEST_F(SystemSpeechTranscriberTest, TheNextTakesStopAskedAsTheLastEndsIsKept) {
    auto transcriber = make();
    InlineExecutor inline_;
    std::promise<EndSeen> seen;
    transcriber->beginRun();
    transcriber->requestStop();
    const Handle<void> consumer = spawn(inline_, endThenTapAgain(transcriber, seen));
    std::future<EndSeen> ended = seen.get_future();
    ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(ended.get().busy);

    mic_->stopped = false;
    std::future<Outcome> second = std::async(std::launch::async, [&] {
        return runBlocking(drainTranscript(transcriber->transcribe("en-US")));
    });
    const bool stoppedAtOnce = second.wait_for(5s) == std::future_status::ready;
    if (!stoppedAtOnce) {
        transcriber->requestStop(); // a lost stop: end the take so the test can finish
    }
    EXPECT_TRUE(stoppedAtOnce) << "the second take kept listening";
    EXPECT_EQ(orluneErrorOf(second.get().error), OrluneError::audioInputProducedNothing());
    EXPECT_TRUE(mic_->stopped);
    EXPECT_EQ(mic_->made, 2);
}

TEST_F(SystemSpeechTranscriberTest, AConsumerThatStopsListeningClosesTheMicrophone) {
    auto transcriber = make();
    {
        Stream<TranscriptEvent> stream = transcriber->transcribe("en-US");
        ASSERT_TRUE(eventually([this] { return mic_->started.load(); }));
    }
    EXPECT_TRUE(eventually([this] { return mic_->stopped.load(); }));
    EXPECT_TRUE(eventually([&] { return !transcriber->isBusy(); }));
}

TEST_F(SystemSpeechTranscriberTest, AnInterruptedTakeEndsWithOneInterruptedEvent) {
    runtime_->perCall = {{{"Hello", false}}, {{"Hello there", true}}};
    auto transcriber = make();
    transcriber->beginRun();
    std::thread feeder([&] {
        ASSERT_TRUE(eventually([this] { return mic_->started.load(); }));
        mic_->deliver(0.1F); // two loud buffers: the meter's presence onset
        mic_->deliver(0.1F);
        EXPECT_TRUE(eventually([this] { return runtime_->analyzeCalls->load() >= 2; }));
        capture_.load()->interruptionMonitor().markInterruptedForTesting();
        transcriber->requestStop();
    });
    const Outcome outcome = runBlocking(drainTranscript(transcriber->transcribe("en-US")));
    feeder.join();
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.events, (Events{E::volatile_("Hello"), E::finalized("Hello there"),
                                      E::interrupted("Hello there")}));
    EXPECT_TRUE(mic_->stopped);
    EXPECT_TRUE(eventually([&] { return !transcriber->isBusy(); }));
}

// What is said right after the key press is not lost to the recogniser's start: the
// microphone is already open when the analyzer is made, and the audio of that time is
// analyzed.
TEST_F(SystemSpeechTranscriberTest, TheMicrophoneOpensBeforeTheAnalyzerIsMade) {
    runtime_->perCall = {{{"first words", true}}};
    std::atomic<bool> openFirst{false};
    runtime_->onMakeAnalyzer = [this, &openFirst] {
        openFirst = mic_->started.load();
        // Speech that arrives while the recogniser is still being made.
        mic_->deliver(0.1F);
        mic_->deliver(0.1F);
    };
    auto transcriber = make();
    transcriber->beginRun();
    std::thread stopper([&] {
        EXPECT_TRUE(eventually([this] { return runtime_->analyzeCalls->load() >= 2; }));
        transcriber->requestStop();
    });
    const Outcome outcome = runBlocking(drainTranscript(transcriber->transcribe("en-US")));
    stopper.join();
    EXPECT_TRUE(openFirst);
    EXPECT_FALSE(outcome.error);
    ASSERT_FALSE(outcome.events.empty());
    EXPECT_EQ(outcome.events.back(), E::finalized("first words"));
}

// A take abandoned while it gets ready (Start then Cancel at once) neither opens the
// microphone nor makes an analyzer.
TEST_F(SystemSpeechTranscriberTest, AnAbandonedTakeMakesNoAnalyzer) {
    auto transcriber = make();
    // The one worker is busy, as with a burst of takes: the take is abandoned before it runs.
    std::promise<void> release;
    pool_.post([ready = release.get_future().share()] { ready.wait(); });
    { Stream<TranscriptEvent> stream = transcriber->transcribe("en-US"); }
    release.set_value();
    EXPECT_TRUE(eventually([&] { return !transcriber->isBusy(); }));
    settle(pool_);
    EXPECT_EQ(runtime_->analyzersMade.load(), 0);
    EXPECT_EQ(mic_->made.load(), 0);
}

struct RefusalCase {
    const char* name;
    std::function<void(FakeSystemSpeechRuntime&)> arrange;
    bool accessGranted;
    const char* locale;
    OrluneError error;
};

TEST_F(SystemSpeechTranscriberTest, RefusalsEndTheStreamBeforeTheMicrophoneOpens) {
    const std::vector<RefusalCase> cases{
        {"unavailable", [](FakeSystemSpeechRuntime& r) { r.unavailable = "no model"; }, true,
         "en-US",
         OrluneError::transcriberUnavailable(
             "The system speech engine is unavailable on this device: no model")},
        {"denied", [](FakeSystemSpeechRuntime&) {}, false, "en-US",
         OrluneError::microphonePermissionDenied()},
        {"locale", [](FakeSystemSpeechRuntime&) {}, true, " fr_FR ",
         OrluneError::modelAssetMissing("fr-FR")},
        {"assets",
         [](FakeSystemSpeechRuntime& r) {
             r.assetsError = std::make_exception_ptr(OrluneError::transcriberUnavailable("pkg"));
         },
         true, "en-US", OrluneError::transcriberUnavailable("pkg")},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        runtime_ = std::make_shared<FakeSystemSpeechRuntime>();
        c.arrange(*runtime_);
        auto transcriber = make(c.accessGranted ? granted : refused);
        const Outcome outcome = runBlocking(drainTranscript(transcriber->transcribe(c.locale)));
        EXPECT_TRUE(outcome.events.empty());
        EXPECT_EQ(orluneErrorOf(outcome.error), c.error);
        EXPECT_EQ(mic_->made, 0);
    }
}

// A real take: espeak-ng speech played into the private PulseAudio's pipe source, captured
// at the server's 48 kHz stereo, converted to the analyzer format and recognised.
TEST(SystemSpeechTranscriberPulseTests, LiveTakeEmitsVolatileThenFinalized) {
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    const auto folder = testsupport::SpeechFixtures::scratchFolder("system-live");
    const auto raw = server->makeSpeech("go forward ten meters", 4.0, folder);

    ThreadPool pool(1);
    auto started = std::make_shared<std::atomic<bool>>(false);

    // Passes everything to PulseAudio and says when the microphone runs.
    class Watched final : public AudioEngine {
    public:
        explicit Watched(std::shared_ptr<std::atomic<bool>> flag)
            : flag_(std::move(flag)) {}
        std::vector<AudioSourceInfo> sources() override { return real_.sources(); }
        std::optional<std::string> defaultSourceName() override {
            return real_.defaultSourceName();
        }
        void setInputDevice(const std::string& n) override { real_.setInputDevice(n); }
        AudioFormat inputFormat() override { return real_.inputFormat(); }
        void installTap(std::uint32_t f, const AudioFormat& a, TapBlock b) override {
            real_.installTap(f, a, std::move(b));
        }
        void removeTap() override { real_.removeTap(); }
        void start() override {
            real_.start();
            *flag_ = true;
        }
        void stop() override { real_.stop(); }

    private:
        PulseAudioEngine real_;
        std::shared_ptr<std::atomic<bool>> flag_;
    };

    SystemSpeechTranscriber::Dependencies deps;
    deps.runtime = std::make_shared<PocketSphinxRuntime>();
    deps.executor = &pool;
    deps.makeCapture = [started](std::shared_ptr<LiveAudioTap> tap) {
        return std::make_unique<AudioEngineCapture>(std::move(tap),
                                                    std::make_unique<Watched>(started));
    };
    auto transcriber = SystemSpeechTranscriber::make(nullptr, std::move(deps));
    transcriber->beginRun();

    std::thread player([&] {
        ASSERT_TRUE(eventually([&] { return started->load(); }, 20s));
        testsupport::PulseFeeder feeder(server->fifo(), raw);
        EXPECT_TRUE(feeder.wait());
        std::this_thread::sleep_for(300ms); // let the last buffers through
        transcriber->requestStop();
    });
    const Outcome outcome = runBlocking(drainTranscript(transcriber->transcribe("en-US")));
    player.join();
    settle(pool);
    std::filesystem::remove_all(folder);

    EXPECT_FALSE(outcome.error) << (orluneErrorOf(outcome.error)
                                        ? orluneErrorOf(outcome.error)->what()
                                        : "unknown error");
    ASSERT_GE(outcome.events.size(), 2U);
    EXPECT_EQ(outcome.events.front().kind(), E::Kind::volatile_);
    EXPECT_EQ(outcome.events.back().kind(), E::Kind::finalized);
    EXPECT_FALSE(outcome.events.back().text().empty());
    const auto finals = std::count_if(outcome.events.begin(), outcome.events.end(),
                                      [](const E& e) { return e.isFinal(); });
    EXPECT_GE(finals, 1);
    std::cout << "live transcript: " << outcome.events.back().text() << "\n";
}

// Runs a shell command; its standard output.
std::string outputOf(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        out += buffer;
    }
    return out;
}

// A microphone that goes away mid-take (here a source of the sound server's removed, as when a
// headset is unplugged or the server dies) ends the take by itself, as interrupted, with the
// words heard until then.
TEST(SystemSpeechTranscriberPulseTests, AMicrophoneLostMidTakeEndsItAsInterruptedWithItsWords) {
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    const auto folder = testsupport::SpeechFixtures::scratchFolder("system-lost");
    const auto raw = server->makeSpeech("go forward ten meters", 3.0, folder);
    // A source of this test's own, so removing it leaves the shared one alone.
    const std::filesystem::path fifo = folder / "lost.fifo";
    const std::string module = outputOf(
        "pactl load-module module-pipe-source source_name=orlune_lost file=" + fifo.string() +
        " format=s16le rate=" + std::to_string(server->rate()) +
        " channels=" + std::to_string(server->channels()));
    ASSERT_FALSE(module.empty()) << "the sound server loaded no second source";
    PreferredAudioInput preferred("orlune_lost");

    ThreadPool pool(1);
    SystemSpeechTranscriber::Dependencies deps;
    deps.runtime = std::make_shared<PocketSphinxRuntime>();
    deps.executor = &pool;
    deps.makeCapture = [&preferred](std::shared_ptr<LiveAudioTap> tap) {
        return std::make_unique<AudioEngineCapture>(std::move(tap), nullptr, nullptr, &preferred);
    };
    auto transcriber = SystemSpeechTranscriber::make(nullptr, std::move(deps));
    transcriber->beginRun();

    std::atomic<bool> ended{false};
    bool endedByItself = false;
    std::thread unplug([&] {
        ASSERT_TRUE(eventually([&] { return server->recording(); }, 20s));
        {
            testsupport::PulseFeeder feeder(fifo, raw);
            EXPECT_TRUE(feeder.wait());
        }
        std::this_thread::sleep_for(300ms); // the last buffers reach the recogniser
        outputOf("pactl unload-module " + module);
        endedByItself = eventually([&] { return ended.load(); }, 20s);
        if (!endedByItself) {
            transcriber->requestStop();
        }
    });
    const Outcome outcome = runBlocking(drainTranscript(transcriber->transcribe("en-US")));
    ended = true;
    unplug.join();
    settle(pool);
    std::filesystem::remove_all(folder);

    EXPECT_TRUE(endedByItself) << "the take went on without its microphone";
    EXPECT_FALSE(outcome.error) << (orluneErrorOf(outcome.error)
                                        ? orluneErrorOf(outcome.error)->what()
                                        : "unknown error");
    ASSERT_FALSE(outcome.events.empty());
    EXPECT_EQ(outcome.events.back().kind(), E::Kind::interrupted);
    EXPECT_FALSE(outcome.events.back().text().empty());
    std::cout << "interrupted take: " << outcome.events.back().text() << "\n";
}

} // namespace
} // namespace orlune
