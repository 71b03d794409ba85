// orlune-import as a user runs it: audio files of every common format made at test time, one
// that is not audio and one that is empty, into a library of its own; what it prints is checked
// against the library on disk afterwards.

#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Text/NumberFormat.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Process/ToolInvocation.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using testsupport::SpeechFixtures;

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        found.push_back(line);
    }
    return found;
}

// The tool in a child process with its own data, cache and configuration folders under `home`;
// standard output and error go to files there.
class ImportRun {
public:
    ImportRun(const std::vector<std::string>& arguments, const std::filesystem::path& home)
        : home_(home) {
        const testsupport::ToolInvocation invocation(ORLUNE_IMPORT_TOOL, arguments, home);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (home / "stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (home / "stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, invocation.program(), &actions, nullptr, invocation.argv(),
                        invocation.envp()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ImportRun() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    // Waits until standard error contains `text`; false when the tool ended first.
    bool awaitError(const std::string& text, std::chrono::seconds limit = 120s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (errors().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    void interrupt() { ::kill(pid_, SIGINT); }

    // The exit status, or -1 when the tool did not exit by itself within `limit`.
    int wait(std::chrono::seconds limit = 300s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    std::string output() const { return readFile(home_ / "stdout"); }
    std::string errors() const { return readFile(home_ / "stderr"); }

private:
    std::filesystem::path home_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

class ImportToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        files_ = SpeechFixtures::scratchFolder("import-tool-files");
        const auto wav = files_ / "speech.wav";
        ASSERT_EQ(
            SpeechFixtures::run({"sox", "-t", "raw", "-r", "16000", "-e", "signed", "-b", "16",
                                 "-c", "1", SpeechFixtures::kGoForward.string(), wav.string()}),
            0);
        ASSERT_EQ(SpeechFixtures::run({"sox", wav.string(), "-r", "44100", "-c", "2",
                                       (files_ / "speech.flac").string()}),
                  0);
        ASSERT_EQ(SpeechFixtures::run({"sox", wav.string(), (files_ / "speech.ogg").string()}), 0);
        ASSERT_EQ(SpeechFixtures::run({"ffmpeg", "-v", "error", "-y", "-i", wav.string(), "-c:a",
                                       "aac", (files_ / "speech.m4a").string()}),
                  0);
        mp3_ = SpeechFixtures::run({"sh", "-c",
                                    "ffmpeg -hide_banner -encoders 2>/dev/null | grep -qw "
                                    "libmp3lame"}) == 0;
        if (mp3_) {
            ASSERT_EQ(SpeechFixtures::run({"ffmpeg", "-v", "error", "-y", "-i", wav.string(),
                                           "-c:a", "libmp3lame", (files_ / "speech.mp3").string()}),
                      0);
        }
        std::ofstream(files_ / "notes.m4a") << "Shopping list: milk, eggs, bread.\n";
        std::ofstream{files_ / "empty.m4a"};
        // Six takes one after the other (16.8 s), and the first 45 % of its bytes: a download
        // cut short, whose header still states the whole length.
        ASSERT_EQ(SpeechFixtures::run(
                      {"sox", wav.string(), (files_ / "long.flac").string(), "repeat", "5"}),
                  0);
        cutShort(files_ / "long.flac", files_ / "cut.flac", 0.45);
        // An M4A cut in half loses its index at the end ("moov atom not found").
        cutShort(files_ / "speech.m4a", files_ / "cut.m4a", 0.5);
    }
    static void cutShort(const std::filesystem::path& whole, const std::filesystem::path& cut,
                         double fraction) {
        std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(
            cut, static_cast<std::uintmax_t>(
                     static_cast<double>(std::filesystem::file_size(whole)) * fraction));
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(files_); }

    void SetUp() override { home_ = SpeechFixtures::scratchFolder("import-tool-home"); }
    void TearDown() override { std::filesystem::remove_all(home_); }

    std::vector<Dictation> library() const {
        const auto support = home_ / "data" / "dev.eriverizav.ori";
        if (!std::filesystem::exists(DictationModelContainer::databasePath(support))) {
            return {};
        }
        ThreadPool pool(1);
        auto store = std::make_shared<SqliteDictationStore>(
            DictationModelContainer::makePersistent(false, support), pool);
        return runBlocking(store->allDictations());
    }
    static std::string path(const std::string& name) { return (files_ / name).string(); }

    static inline std::filesystem::path files_;
    static inline bool mp3_ = false;
    std::filesystem::path home_;
};

// Every file gets its line, in the order given: the audio ones imported with their library id
// and words, the two that are not audio named with the reason; the summary counts them, and the
// library holds exactly the dictations printed.
TEST_F(ImportToolTest, ABatchOfEveryFormatGetsALinePerFileAndATrueSummary) {
    ASSERT_TRUE(std::filesystem::exists(SpeechFixtures::kGoForward))
        << "pocketsphinx-testdata is not installed";
    std::vector<std::string> names = {"speech.wav", "notes.m4a", "speech.flac", "speech.ogg",
                                      "speech.m4a"};
    if (mp3_) {
        names.push_back("speech.mp3");
    }
    names.push_back("empty.m4a");
    std::vector<std::string> arguments;
    for (const std::string& name : names) {
        arguments.push_back(path(name));
    }
    ImportRun run(arguments, home_);
    ASSERT_EQ(run.wait(), 1) << run.errors();

    const std::vector<std::string> printed = lines(run.output());
    ASSERT_EQ(printed.size(), names.size() + 1) << run.output();
    std::set<std::string> printedIds;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& shown = printed[i];
        EXPECT_TRUE(shown.starts_with(names[i] + ": ")) << shown;
        if (names[i] == "notes.m4a" || names[i] == "empty.m4a") {
            EXPECT_TRUE(
                shown.starts_with(names[i] + ": not imported: cannot read " + names[i] + ": "))
                << shown;
            continue;
        }
        const std::string imported = names[i] + ": imported as ";
        ASSERT_TRUE(shown.starts_with(imported)) << shown;
        printedIds.insert(shown.substr(imported.size(), 36));
        // The recording's length, give or take an encoder's padding.
        const std::size_t open = shown.find(" (");
        ASSERT_NE(open, std::string::npos) << shown;
        EXPECT_NEAR(std::stod(shown.substr(open + 2)), 2.8, 0.15) << shown;
        EXPECT_NE(shown.find("forward"), std::string::npos) << shown;
    }
    const int audio = static_cast<int>(names.size()) - 2;
    EXPECT_EQ(printed.back(), "Imported " + std::to_string(audio) + " of " +
                                  std::to_string(names.size()) + " files \u00B7 2 failed");

    std::set<std::string> storedIds;
    for (const Dictation& d : library()) {
        storedIds.insert(d.id.uuidString());
        EXPECT_FALSE(d.audio);
        EXPECT_NE(d.rawText.find("forward"), std::string::npos) << d.rawText;
    }
    EXPECT_EQ(storedIds, printedIds);
    // Progress went to standard error, one line per file in order.
    const std::string progress = run.errors();
    EXPECT_LT(progress.find("Importing 1 of " + std::to_string(names.size()) + ": speech.wav"),
              progress.find("Importing 2 of " + std::to_string(names.size()) + ": notes.m4a"));
}

TEST_F(ImportToolTest, FilesThatAllImportExitWithSuccess) {
    ImportRun run({path("speech.flac"), "--style", "formal", path("speech.ogg")}, home_);
    ASSERT_EQ(run.wait(), 0) << run.errors();
    EXPECT_EQ(lines(run.output()).back(), "Imported 2 of 2 files");
    EXPECT_EQ(library().size(), 2u);
}

// The cut FLAC imports for the seconds it holds, not the length its header states (the whole
// file's), and its line says that it ends early.
TEST_F(ImportToolTest, AFlacCutShortImportsForWhatItHoldsAndSaysItEndsEarly) {
    const double whole = AudioFileDurationReader::read(path("long.flac")).toSeconds();
    ASSERT_GT(whole, 16);
    ImportRun run({path("cut.flac")}, home_);
    ASSERT_EQ(run.wait(), 0) << run.errors();
    const std::vector<std::string> printed = lines(run.output());
    ASSERT_EQ(printed.size(), 2u) << run.output();
    const std::string& shown = printed[0];
    ASSERT_TRUE(shown.starts_with("cut.flac: imported as ")) << shown;
    EXPECT_NE(shown.find(" s, the file ends early: its header says " + text::formatFixed(whole, 1) +
                         " s): "),
              std::string::npos)
        << shown;
    const std::vector<Dictation> saved = library();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NEAR(saved[0].duration.toSeconds(), whole * 0.45, 0.6);
    EXPECT_NE(shown.find("(" + text::formatFixed(saved[0].duration.toSeconds(), 1) + " s, "),
              std::string::npos)
        << shown;
}

// Recognition takes about as long as the audio: the progress of a long file shows as it goes,
// a line at each tenth it passes, before the file's own line.
TEST_F(ImportToolTest, TheProgressOfALongFileShowsAsTheEngineAdvances) {
    const double whole = AudioFileDurationReader::read(path("long.flac")).toSeconds();
    ImportRun run({path("long.flac")}, home_);
    ASSERT_EQ(run.wait(), 0) << run.errors();
    const std::string errors = run.errors();
    std::size_t at = errors.find("Importing 1 of 1: long.flac");
    ASSERT_NE(at, std::string::npos) << errors;
    for (const int seconds : {5, 10, 15}) {
        const std::string step = "Transcribed " + std::to_string(seconds) + " of " +
                                 text::formatFixed(whole, 0) + " s (" +
                                 text::formatFixed(100 * seconds / whole, 0) + "%)\n";
        const std::size_t found = errors.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << "in\n" << errors;
        at = found;
    }
}

// FFmpeg's own complaint about a cut M4A ("moov atom not found") stays off standard error; the
// reason is told once, in the file's line.
TEST_F(ImportToolTest, FfmpegsOwnLogLinesStayOffStandardError) {
    ImportRun run({path("cut.m4a")}, home_);
    ASSERT_EQ(run.wait(), 1) << run.errors();
    EXPECT_EQ(run.errors().find("moov"), std::string::npos) << run.errors();
    EXPECT_EQ(run.errors().find(" @ 0x"), std::string::npos) << run.errors();
    EXPECT_EQ(lines(run.output()).front(),
              "cut.m4a: not imported: cannot read cut.m4a: not an audio file FFmpeg can open "
              "(Invalid data found when processing input)");
}

TEST_F(ImportToolTest, BadUsageImportsNothing) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                      {"--style", "loud", path("speech.wav")},
                                                      {"--style"},
                                                      {"--unknown", path("speech.wav")}}) {
        ImportRun run(arguments, home_);
        EXPECT_EQ(run.wait(), 2) << ::testing::PrintToString(arguments);
        EXPECT_NE(run.errors().find("usage: orlune-import"), std::string::npos);
        EXPECT_TRUE(run.output().empty());
    }
    EXPECT_TRUE(library().empty());
}

// Ctrl+C while the first of three files is transcribed: no further file is started, each file
// still gets its line, and the summary says what was cancelled.
TEST_F(ImportToolTest, CtrlCStopsTheImportAtOnceAndReportsEveryFile) {
    const auto longTake = home_ / "long.wav";
    // Minutes of speech, so the first file is still under way when the signal comes.
    ASSERT_EQ(SpeechFixtures::run({"sox", path("speech.wav"), longTake.string(), "repeat", "80"}),
              0);
    ImportRun run({longTake.string(), path("speech.flac"), path("speech.ogg")}, home_);
    ASSERT_TRUE(run.awaitError("Importing 1 of 3: long.wav")) << run.errors();
    run.interrupt();
    ASSERT_EQ(run.wait(), 1) << run.errors();
    EXPECT_EQ(run.errors().find("Importing 2 of 3"), std::string::npos) << run.errors();
    const std::vector<std::string> printed = lines(run.output());
    ASSERT_EQ(printed.size(), 4u) << run.output();
    EXPECT_EQ(printed[0], "long.wav: not imported: cancelled");
    EXPECT_EQ(printed[1], "speech.flac: not imported: cancelled");
    EXPECT_EQ(printed[2], "speech.ogg: not imported: cancelled");
    EXPECT_EQ(printed[3], "Imported 0 of 3 files \u00B7 3 cancelled");
    EXPECT_TRUE(library().empty());
}

} // namespace
} // namespace orlune
