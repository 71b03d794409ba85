// Time from the stop of a 10 s dictation (its last audio buffer) to the saved dictation, with
// the system speech engine, the recorder, the standard cleanup and the SQLite library, split
// into the decoder's flush, the recorder's finish, the cleanup and the save.
//
// The take is espeak-ng speech played at the pace of a real microphone (16 kHz mono buffers of
// the capture's tap size); the user's stop is asked the moment the last buffer is delivered.

#include "Cleanup/Stages/StandardCleanup.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Clock/SystemDateProvider.hpp"
#include "Core/Services/NoInterruptionResume.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneSpeech/Capture/AudioEngineCapture.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"
#include "OrluneSpeech/Recording/MicAudioRecorder.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemSpeechTranscriber.hpp"
#include "bench/Support/SmokeRun.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using namespace orlune;
using Clock = std::chrono::steady_clock;

constexpr double kTakeSeconds = 10.0;
constexpr double kRate = 16000;

void run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        throw std::runtime_error(argv[0] + " failed");
    }
}

// 10 s of speech as 16 kHz mono samples, and a private folder for the library and the takes.
struct Fixture {
    std::filesystem::path folder;
    std::vector<float> samples;

    Fixture() {
        char pattern[] = "/tmp/orlune-stop-to-text-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        folder = pattern;
        const auto spoken = folder / "spoken.wav";
        const auto raw = folder / "take.raw";
        run({"espeak-ng", "-w", spoken.string(),
             "The company reported a loss for the third quarter. The stock market fell sharply "
             "on Monday, and the president said the economy would recover next year."});
        run({"sox",   spoken.string(),
             "-t",    "raw",
             "-e",    "signed",
             "-b",    "16",
             "-L",    "-r",
             "16000", "-c",
             "1",     raw.string(),
             "pad",   "0",
             "10",    "trim",
             "0",     std::to_string(kTakeSeconds)});
        std::ifstream in(raw, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        samples.resize(bytes.size() / 2);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            std::int16_t s = 0;
            std::memcpy(&s, bytes.data() + 2 * i, 2);
            samples[i] = static_cast<float>(s) / 32768.0F;
        }
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// A microphone that plays the fixture at real-time pace and then reports the moment of its
// last buffer.
class PacedMicrophone final : public AudioEngine {
public:
    using OnLastBuffer = std::function<void(Clock::time_point)>;
    explicit PacedMicrophone(OnLastBuffer onLast)
        : onLast_(std::move(onLast)) {}
    ~PacedMicrophone() override { stop(); }

    std::vector<AudioSourceInfo> sources() override { return {{"bench", 1, "Bench", false}}; }
    std::optional<std::string> defaultSourceName() override { return "bench"; }
    void setInputDevice(const std::string&) override {}
    AudioFormat inputFormat() override { return AudioFormat::float32(kRate, 1); }
    void installTap(std::uint32_t frames, const AudioFormat&, TapBlock block) override {
        std::lock_guard guard(lock_);
        frames_ = frames;
        tap_ = std::move(block);
    }
    void removeTap() override {
        std::lock_guard guard(lock_);
        tap_ = nullptr;
    }
    void start() override {
        running_ = true;
        player_ = std::thread([this] { play(); });
    }
    void stop() override {
        running_ = false;
        if (player_.joinable() && player_.get_id() != std::this_thread::get_id()) {
            player_.join();
        }
    }

private:
    void play() {
        const std::vector<float>& samples = fixture().samples;
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(frames_ / kRate));
        auto next = Clock::now();
        for (std::size_t at = 0; at < samples.size() && running_; at += frames_) {
            next += period;
            std::this_thread::sleep_until(next);
            const auto n =
                static_cast<std::uint32_t>(std::min<std::size_t>(frames_, samples.size() - at));
            auto buffer = PCMBuffer::make(AudioFormat::float32(kRate, 1), frames_);
            buffer->setFrameLength(n);
            std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), n,
                        buffer->floatChannel(0).begin());
            std::lock_guard guard(lock_);
            if (tap_) {
                tap_(*buffer);
            }
        }
        if (running_) {
            onLast_(Clock::now());
        }
    }

    OnLastBuffer onLast_;
    std::mutex lock_;
    std::uint32_t frames_ = 4096;
    TapBlock tap_;
    std::atomic<bool> running_{false};
    std::thread player_;
};

// Where the time after the stop goes, for one take.
struct Split {
    Clock::time_point lastBuffer;
    Clock::time_point recorderStopBegan;
    Clock::time_point recorderStopEnded;
    Clock::time_point cleanupBegan;
    Clock::time_point cleanupEnded;
    Clock::time_point saveBegan;
    Clock::time_point saveEnded;
    Clock::time_point returned;
};

std::vector<Split>& splits() {
    static std::vector<Split> all;
    return all;
}

class TimedRecorder final : public AudioRecording {
public:
    TimedRecorder(std::shared_ptr<AudioRecording> real, Split& split)
        : real_(std::move(real))
        , split_(&split) {}
    Task<void> start(Uuid take) override { return real_->start(take); }
    Task<std::optional<RecordedAudio>> stop() override { return timedStop(real_, split_); }

private:
    static Task<std::optional<RecordedAudio>> timedStop(std::shared_ptr<AudioRecording> real,
                                                        Split* split) {
        split->recorderStopBegan = Clock::now();
        std::optional<RecordedAudio> audio = co_await real->stop();
        split->recorderStopEnded = Clock::now();
        co_return audio;
    }
    std::shared_ptr<AudioRecording> real_;
    Split* split_;
};

class TimedRefiner final : public TextRefining {
public:
    TimedRefiner(std::shared_ptr<TextRefining> real, Split& split)
        : real_(std::move(real))
        , split_(&split) {}
    using TextRefining::refine;
    Task<RefinedText> refine(std::string text, StylePreset style) override {
        return timed(real_, split_, std::move(text), std::move(style));
    }

private:
    static Task<RefinedText> timed(std::shared_ptr<TextRefining> real, Split* split,
                                   std::string text, StylePreset style) {
        split->cleanupBegan = Clock::now();
        RefinedText refined = co_await real->refine(std::move(text), std::move(style));
        split->cleanupEnded = Clock::now();
        co_return refined;
    }
    std::shared_ptr<TextRefining> real_;
    Split* split_;
};

// The library, with its dictation save timed.
class TimedStore final : public DictationStore {
public:
    TimedStore(std::shared_ptr<DictationStore> real, Split& split)
        : real_(std::move(real))
        , split_(&split) {}
    Task<void> saveDictation(Dictation d) override { return timedSave(real_, split_, d); }
    Task<std::vector<Dictation>> allDictations() override { return real_->allDictations(); }
    Task<void> deleteDictation(Uuid id) override { return real_->deleteDictation(id); }
    Task<void> upsertSnippet(Snippet s) override { return real_->upsertSnippet(s); }
    Task<std::vector<Snippet>> allSnippets() override { return real_->allSnippets(); }
    Task<void> deleteSnippet(Uuid id) override { return real_->deleteSnippet(id); }
    Task<void> upsertWord(CustomWord w) override { return real_->upsertWord(w); }
    Task<std::vector<CustomWord>> allWords() override { return real_->allWords(); }
    Task<void> deleteWord(Uuid id) override { return real_->deleteWord(id); }
    Task<void> upsertNote(Note n) override { return real_->upsertNote(n); }
    Task<std::vector<Note>> allNotes() override { return real_->allNotes(); }
    Task<void> deleteNote(Uuid id) override { return real_->deleteNote(id); }
    Task<void> upsertFolder(Folder f) override { return real_->upsertFolder(f); }
    Task<std::vector<Folder>> allFolders() override { return real_->allFolders(); }
    Task<void> deleteFolder(Uuid id) override { return real_->deleteFolder(id); }

private:
    static Task<void> timedSave(std::shared_ptr<DictationStore> real, Split* split,
                                Dictation dictation) {
        split->saveBegan = Clock::now();
        co_await real->saveDictation(dictation);
        split->saveEnded = Clock::now();
    }
    std::shared_ptr<DictationStore> real_;
    Split* split_;
};

// The paced microphone needs no sound server, so there is no access to ask for.
Task<bool> accessGranted() {
    co_return true;
}

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void stopToSavedDictation(benchmark::State& state) {
    ThreadPool workers(2);
    auto runtime = std::make_shared<PocketSphinxRuntime>();
    auto library = std::make_shared<SqliteDictationStore>(
        DictationModelContainer::makePersistent(false, fixture().folder / "support"), workers);
    auto audioStore = std::make_shared<AudioFileStore>(fixture().folder / "OrluneAudio");
    auto cleanup = std::make_shared<StagedTextRefiner>(StandardCleanup::makeRefiner({}, {}));
    std::string lastText;

    for (auto _ : state) {
        RunLoopExecutor main;
        Split split;
        auto tap = std::make_shared<LiveAudioTap>();
        std::shared_ptr<DictationSession> session;
        SystemSpeechTranscriber::Dependencies engine;
        engine.runtime = runtime;
        engine.executor = &workers;
        engine.requestAccess = accessGranted;
        engine.makeCapture = [&main, &split, &session](std::shared_ptr<LiveAudioTap> writer) {
            auto microphone =
                std::make_unique<PacedMicrophone>([&main, &split, &session](Clock::time_point at) {
                    split.lastBuffer = at;
                    main.post([&session] { session->finish(); });
                });
            return std::make_unique<AudioEngineCapture>(std::move(writer), std::move(microphone));
        };
        auto transcriber = SystemSpeechTranscriber::make(tap, std::move(engine));
        session = std::make_shared<DictationSession>(DictationSession::Parts{
            .transcriber = transcriber,
            .refiner = std::make_shared<TimedRefiner>(cleanup, split),
            .store = std::make_shared<TimedStore>(library, split),
            .locale = "en-US",
            .vocabulary = {},
            .clock = std::make_shared<SystemDateProvider>(),
            .style = StylePreset::standard(),
            .recorder = std::make_shared<TimedRecorder>(
                std::make_shared<MicAudioRecorder>(audioStore, tap), split),
            .audioStore = audioStore,
            .interruptionResume = std::make_shared<NoInterruptionResume>(),
        });
        Handle<Dictation> take = spawn(main, session->start());
        main.runUntil([&] { return take.done(); });
        split.returned = Clock::now();
        if (!session->state().phase.is(RecordingPhase::Kind::done)) {
            state.SkipWithError("the take was not saved");
            break;
        }
        lastText = take.get().text();
        state.SetIterationTime(
            std::chrono::duration<double>(split.returned - split.lastBuffer).count());
        splits().push_back(split);
        while (transcriber->isBusy()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::printf("transcript of the take: %s\n", lastText.c_str());
}

BENCHMARK(stopToSavedDictation)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(orlune::bench::count(7));

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::vector<double> flush;
    std::vector<double> recorder;
    std::vector<double> cleanup;
    std::vector<double> save;
    std::vector<double> total;
    for (const Split& s : splits()) {
        flush.push_back(milliseconds(s.recorderStopBegan - s.lastBuffer));
        recorder.push_back(milliseconds(s.recorderStopEnded - s.recorderStopBegan));
        cleanup.push_back(milliseconds(s.cleanupEnded - s.cleanupBegan));
        save.push_back(milliseconds(s.saveEnded - s.saveBegan));
        total.push_back(milliseconds(s.returned - s.lastBuffer));
    }
    if (!total.empty()) {
        std::printf("stop to saved dictation, %.0f s take, median of %zu (ms):\n", kTakeSeconds,
                    total.size());
        std::printf("  decoder flush (stop -> last transcript) %8.1f\n", median(flush));
        std::printf("  recorder finish (AAC file closed)       %8.1f\n", median(recorder));
        std::printf("  cleanup (standard stages)               %8.1f\n", median(cleanup));
        std::printf("  save (SQLite library)                   %8.1f\n", median(save));
        std::printf("  total                                   %8.1f  (goal < 150)\n",
                    median(total));
    }
    return 0;
}
