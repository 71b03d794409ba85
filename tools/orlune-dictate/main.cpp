// orlune-dictate [--seconds N] [--input SOURCE] [--style ID]
//
// One dictation as the application makes it, through the workspace: records from the preferred
// input (SOURCE, else the microphone chosen in the settings, else the sound server's default
// source) until Enter is pressed or N seconds have passed, transcribes it with the engine the
// settings select (the system speech engine where no other can run), cleans it with the
// standard cleanup and the library's dictionary and snippets, saves it in the library with its
// recording unless the settings say not to keep audio, and gives it its folder and automatic
// title. Prints the cleaned text, then the dictation's library id. Ctrl+C abandons the take:
// nothing is saved and its recording is deleted. No model is downloaded and no online service
// is used.
//
// Exit status: 0 saved, 1 nothing saved (no speech, no microphone, a failure), 2 bad usage.

#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Audio/PreferredAudioInput.hpp"
#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "Core/Styles/StylePreset.hpp"
#include "Core/Text/NumberFormat.hpp"
#include "OrluneData/Store/BootstrapDictationStore.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneFeatures/Session/RecordingFailureMapper.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneFeatures/Workspace/HeadlessWorkspaceAdapters.hpp"
#include "OrluneFeatures/Workspace/OrluneWorkspace.hpp"
#include "OrluneSpeech/Audio/PulseAudioEngine.hpp"
#include "OrluneSpeech/System/SystemSpeechTranscriber.hpp"
#include "tools/Support/CommandLine.hpp"
#include "tools/Support/InterruptSignals.hpp"
#include "tools/Support/InterruptWatch.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace orlune;

constexpr const char* kUsage =
    "usage: orlune-dictate [--seconds N] [--input SOURCE] [--style ID]\n"
    "  Records until Enter (or end of input) or for N seconds (0 < N <= 3600), then prints\n"
    "  the cleaned text and the library id of the saved dictation. Ctrl+C abandons the take.\n"
    "  --input SOURCE  a PulseAudio source name instead of the default source (an unknown\n"
    "                  name is refused, listing the inputs)\n"
    "  --style ID      standard, crisp, friendly, formal or bullets\n";

void err(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

struct Options {
    bool help = false;
    std::optional<double> seconds;
    std::optional<std::string> input;
    // The style of this take; the active style of the settings when absent.
    std::optional<std::string> style;
};

// Throws tools::UsageError naming what is wrong.
Options parse(int argc, char** argv) {
    const tools::CommandLine line(argc, argv,
                                  {{"--seconds", true}, {"--input", true}, {"--style", true}});
    if (!line.operands().empty()) {
        throw tools::UsageError("unexpected argument \"" + line.operands().front() + "\"");
    }
    Options options;
    options.help = line.help();
    if (const auto seconds = line.value("--seconds")) {
        options.seconds = tools::numberValue("--seconds", *seconds, 0, 3600, "seconds");
    }
    if (const auto input = line.value("--input")) {
        if (input->empty()) {
            throw tools::UsageError("--input needs the name of an input");
        }
        options.input = input;
    }
    if (const auto style = line.value("--style")) {
        std::vector<std::string> ids;
        for (const StylePreset& preset : StylePreset::builtIns()) {
            ids.push_back(preset.id());
        }
        if (std::find(ids.begin(), ids.end(), *style) == ids.end()) {
            throw tools::unknownValue("--style", *style, ids);
        }
        options.style = style;
    }
    return options;
}

// The sound server's engine, saying on standard error when the microphone is open.
class AnnouncingEngine final : public AudioEngine {
public:
    explicit AnnouncingEngine(std::string hint)
        : hint_(std::move(hint)) {}
    std::vector<AudioSourceInfo> sources() override { return real_.sources(); }
    std::optional<std::string> defaultSourceName() override { return real_.defaultSourceName(); }
    void setInputDevice(const std::string& name) override {
        real_.setInputDevice(name);
        source_ = name;
    }
    AudioFormat inputFormat() override { return real_.inputFormat(); }
    void installTap(std::uint32_t frames, const AudioFormat& format, TapBlock block) override {
        real_.installTap(frames, format, std::move(block));
    }
    void removeTap() override { real_.removeTap(); }
    void start() override {
        real_.start();
        const std::string source =
            source_.empty() ? real_.defaultSourceName().value_or("") : source_;
        err("Listening on " + (source.empty() ? std::string("the default input") : source) +
            "\u2026 " + hint_ + "\n");
    }
    void stop() override { real_.stop(); }

private:
    PulseAudioEngine real_;
    std::string hint_;
    std::string source_;
};

// Watches standard input and the interrupt signals on its own thread and reports to the main
// loop: Enter (or the end of input, when no duration was given) finishes the take, Ctrl+C
// abandons it.
class Controls {
public:
    Controls(RunLoopExecutor& main, std::shared_ptr<DictationSession> session,
             Handle<Dictation> take, bool endOfInputFinishes)
        : watch_([&main, take] { main.post([take] { take.cancel(); }); },
                 [this, &main, session, endOfInputFinishes] {
                     readInput(main, session, endOfInputFinishes);
                 }) {}

    bool interrupted() const { return watch_.interrupted(); }

private:
    void readInput(RunLoopExecutor& main, const std::shared_ptr<DictationSession>& session,
                   bool endOfInputFinishes) {
        if (!inputOpen_) {
            return;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 0) <= 0) {
            return;
        }
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            return;
        }
        if (n <= 0) {
            inputOpen_ = false;
            if (!endOfInputFinishes) {
                return;
            }
        } else if (c != '\n') {
            return;
        }
        main.post([session] { session->finish(); });
    }

    // Touched by the watch thread only; made before it starts.
    bool inputOpen_ = true;
    tools::InterruptWatch watch_;
};

// Lets the engine's workers finish the take they are winding down, so that nothing is left
// queued when the workers stop.
void settle(const DictationSession& session, ThreadPool& workers) {
    if (const auto system =
            std::dynamic_pointer_cast<SystemSpeechTranscriber>(session.transcriber())) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (system->isBusy() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    for (std::size_t round = 0; round < 3; ++round) {
        std::atomic<std::size_t> ran{0};
        for (std::size_t i = 0; i < workers.size(); ++i) {
            workers.post([&ran] { ++ran; });
        }
        while (ran < workers.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

// The sound server's microphones (its sources, monitors of outputs left out).
std::vector<AudioSourceInfo> microphones() {
    std::vector<AudioSourceInfo> found;
    for (AudioSourceInfo& source : PulseAudioEngine().sources()) {
        if (!source.isMonitor) {
            found.push_back(std::move(source));
        }
    }
    return found;
}

// Why `name` cannot be recorded from, with the inputs there are; none when it is one of them.
// A name that is not an input would otherwise record from the default one without a word.
std::optional<std::string> unknownInput(const std::string& name) {
    const std::vector<AudioSourceInfo> inputs = microphones();
    std::string list;
    for (const AudioSourceInfo& input : inputs) {
        if (input.name == name) {
            return std::nullopt;
        }
        list +=
            "  " + input.name + (input.description.empty() ? "" : "  " + input.description) + "\n";
    }
    if (inputs.empty()) {
        return "no input named \"" + name + "\": the sound server has no inputs\n";
    }
    return "no input named \"" + name + "\"; the inputs are:\n" + list;
}

void printFailure(const DictationSession& session) {
    const OrluneError* error = session.state().phase.error();
    if (error == nullptr) {
        return;
    }
    const RecordingFailurePresentation shown = RecordingFailureMapper::presentation(
        *error, DictationPermission::authorized, session.usesOnlineSpeech());
    err("orlune-dictate: " + shown.title + ". " + shown.message + "\n");
}

} // namespace

int main(int argc, char** argv) {
    std::optional<Options> options;
    try {
        options = parse(argc, argv);
    } catch (const tools::UsageError& error) {
        err(std::string("orlune-dictate: ") + error.what() + "\n" + kUsage);
        return 2;
    }
    if (options->help) {
        err(kUsage);
        return 0;
    }
    // Every thread started from here on leaves the interrupt signals to the controls thread.
    tools::InterruptSignals::block();

    if (const auto reason = PulseAudioEngine::unavailableReason()) {
        err("orlune-dictate: " + *reason + "\n");
        return 1;
    }
    if (options->input) {
        if (const auto refusal = unknownInput(*options->input)) {
            err("orlune-dictate: " + *refusal);
            return 2;
        }
    }
    std::shared_ptr<SettingsStore> settings;
    try {
        settings = std::make_shared<JsonFileSettingsStore>(JsonFileSettingsStore::defaultPath());
    } catch (const std::exception& error) {
        err(std::string("orlune-dictate: cannot read the settings: ") + error.what() + "\n");
        return 1;
    }
    PreferredAudioInput::shared().setDeviceUID(
        options->input ? options->input : settings->string(PreferenceKeys::audioInputDeviceID));

    ThreadPool workers(2);
    RunLoopExecutor main;
    Executor::setMain(&main);
    const PersistenceBootstrap bootstrap = bootstrapDictationStore(false, workers);
    if (bootstrap.persistenceDegraded()) {
        // A take saved in memory would be lost when the tool ends.
        err("orlune-dictate: cannot open the library; see the log for why.\n");
        return 1;
    }
    const std::string hint = options->seconds
                                 ? "recording for " + text::formatShortest(*options->seconds) +
                                       " s; press Enter to finish sooner."
                                 : std::string("press Enter to finish.");
    OrluneWorkspaceAdapters::Platform platform;
    platform.main = &main;
    platform.workers = &workers;
    platform.makeAudioEngine = [hint] { return std::make_unique<AnnouncingEngine>(hint); };
    OrluneWorkspaceAdapters adapters =
        HeadlessWorkspaceAdapters::make(settings, std::move(platform));
    // One take from the command line prepares and downloads nothing.
    adapters.preheatsModels = false;
    const auto workspace = OrluneWorkspace::make(
        bootstrap.store, settings, std::make_shared<AudioFileStore>(), false, adapters);
    Handle<void> loading = spawn(main, workspace->load({}));
    main.runUntil([&loading] { return loading.done(); });

    std::shared_ptr<DictationSession> session;
    if (options->style) {
        // This take's style only: the settings keep the one the user chose.
        const std::string chosen = workspace->style()->active().id();
        workspace->style()->select(*options->style);
        session = workspace->makeSession();
        workspace->style()->select(chosen);
    } else {
        session = workspace->makeSession();
    }
    const std::shared_ptr<AudioFileStoring> audioStore = workspace->audioStore();
    Handle<Dictation> take = spawn(main, session->start());
    if (options->seconds) {
        const auto limit = std::chrono::duration_cast<Executor::Clock::duration>(
            std::chrono::duration<double>(*options->seconds));
        main.postAt(main.now() + limit, [session] { session->finish(); });
    }
    bool interrupted = false;
    {
        const Controls controls(main, session, take, !options->seconds);
        bool announcedProcessing = false;
        main.runUntil([&] {
            if (!announcedProcessing &&
                session->state().phase.is(RecordingPhase::Kind::finalizing)) {
                announcedProcessing = true;
                err("Cleaning up and saving\u2026\n");
            }
            return take.done();
        });
        interrupted = controls.interrupted();
    }

    try {
        const Dictation record = take.get();
        if (!session->state().phase.is(RecordingPhase::Kind::done)) {
            printFailure(*session);
            settle(*session, workers);
            return 1;
        }
        Handle<void> finalized = spawn(main, workspace->finalizeDictationNow(record));
        main.runUntil([&finalized] { return finalized.done(); });
        settle(*session, workers);
        std::printf("%s\nlibrary id: %s\n", record.text().c_str(), record.id.uuidString().c_str());
        if (const auto& unsaved = workspace->unsavedTakes()->notice()) {
            // The take waits in this process only: its recording and words stay on disk, and
            // the next start of Orlune brings them back.
            err("orlune-dictate: not saved: " + unsaved->reason +
                ". The recording and its words stay and come back at Orlune's next start.\n");
            return 1;
        }
        std::string kept = "Saved";
        if (record.audio) {
            kept += " with " + text::formatFixed(record.audio->durationSeconds(), 1) +
                    " s of audio in " + audioStore->url(record.audio->filename).string();
        } else {
            kept += " without audio";
        }
        err(kept + " \u00B7 " + session->state().cleanupSummary + "\n");
        return 0;
    } catch (const Cancelled&) {
        settle(*session, workers);
        err(interrupted ? "orlune-dictate: abandoned; nothing was saved.\n"
                        : "orlune-dictate: cancelled; nothing was saved.\n");
    } catch (const std::exception&) {
        settle(*session, workers);
        printFailure(*session);
    }
    return 1;
}
