// orlune-dictate as a user runs it: speech into the private sound server's default input, Enter
// or a duration to finish, Ctrl+C to abandon; the library and the audio folder are checked
// afterwards on disk.

#include "Core/Async/Handle.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "tests/Support/Audio/AudioFileProbe.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Process/ToolInvocation.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using testsupport::SpeechFixtures;

// The tool running in a child process with its own data, cache and configuration folders; standard
// input is a pipe the test writes to, standard output and error are collected.
class ToolProcess {
public:
    ToolProcess(const std::vector<std::string>& arguments, const std::filesystem::path& home) {
        int in[2];
        int out[2];
        int errors[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
            ::pipe2(errors, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        const testsupport::ToolInvocation invocation(ORLUNE_DICTATE_TOOL, arguments, home);
        const int spawned = posix_spawn(&pid_, invocation.program(), &actions, nullptr,
                                        invocation.argv(), invocation.envp());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(errors[1]);
        if (spawned != 0) {
            pid_ = -1;
        }
        input_ = in[1];
        stdoutReader_ = std::thread([this, fd = out[0]] { collect(fd, stdout_); });
        stderrReader_ = std::thread([this, fd = errors[0]] { collect(fd, stderr_); });
    }
    ~ToolProcess() {
        closeInput();
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        joinReaders();
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // Waits until standard error contains `text`.
    bool awaitError(const std::string& text, std::chrono::seconds limit = 30s) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, limit,
                                 [&] { return stderr_.find(text) != std::string::npos; });
    }
    void type(const std::string& keys) {
        if (input_ >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(input_, keys.data(), keys.size());
        }
    }
    void closeInput() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
    }
    void interrupt() { ::kill(pid_, SIGINT); }

    // The exit status, or -1 when it has not exited within `limit`.
    int wait(std::chrono::seconds limit = 90s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                joinReaders(); // everything the tool wrote has arrived
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    std::string output() {
        std::lock_guard guard(lock_);
        return stdout_;
    }
    std::string errors() {
        std::lock_guard guard(lock_);
        return stderr_;
    }

private:
    void joinReaders() {
        for (std::thread* reader : {&stdoutReader_, &stderrReader_}) {
            if (reader->joinable()) {
                reader->join();
            }
        }
    }
    void collect(int fd, std::string& into) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            std::lock_guard guard(lock_);
            into.append(buffer, static_cast<std::size_t>(n));
            changed_.notify_all();
        }
        ::close(fd);
    }

    pid_t pid_ = -1;
    int input_ = -1;
    bool exited_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    std::string stdout_;
    std::string stderr_;
    std::thread stdoutReader_;
    std::thread stderrReader_;
};

class DictateToolTests : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = testsupport::PulseTestServer::fromEnvironment();
        home_ = SpeechFixtures::scratchFolder("dictate-tool");
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

    std::filesystem::path audioFolder() const {
        return home_ / "data" / "dev.eriverizav.ori" / "OrluneAudio";
    }
    std::filesystem::path support() const { return home_ / "data" / "dev.eriverizav.ori"; }
    std::vector<Dictation> library() const {
        if (!std::filesystem::exists(DictationModelContainer::databasePath(support()))) {
            return {};
        }
        ThreadPool pool(1);
        auto store = std::make_shared<SqliteDictationStore>(
            DictationModelContainer::makePersistent(false, support()), pool);
        return runBlocking(store->allDictations());
    }
    std::size_t audioFiles() const {
        if (!std::filesystem::exists(audioFolder())) {
            return 0;
        }
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(audioFolder()), {}));
    }
    // Plays the sentence into the default input once the tool listens.
    void speakWhenListening(ToolProcess& tool) {
        ASSERT_TRUE(tool.awaitError("Listening on")) << tool.errors();
        const auto raw = server_->makeSpeech("The company reported a loss.", 3.0, home_);
        testsupport::PulseFeeder feeder(server_->fifo(), raw);
        ASSERT_TRUE(feeder.wait());
        std::this_thread::sleep_for(300ms);
    }
    // The saved dictation the tool's output names, checked against the library and its file.
    // `heard` is the part of the sentence the recogniser gets every time: under load it can
    // mishear the last word ("a loss" as "ah"), which is not what these tests are about.
    void expectSaved(ToolProcess& tool, const std::string& heard = "the company reported",
                     bool withAudio = true) {
        const std::string out = tool.output();
        const auto at = out.find("library id: ");
        ASSERT_NE(at, std::string::npos) << out;
        const auto id = Uuid::parse(out.substr(at + 12, 36));
        ASSERT_TRUE(id) << out;
        const std::vector<Dictation> saved = library();
        ASSERT_EQ(saved.size(), 1U);
        EXPECT_EQ(saved.front().id, *id);
        const std::string text = saved.front().text();
        EXPECT_NE(text.find(heard), std::string::npos) << text;
        EXPECT_NE(out.find(text + "\n"), std::string::npos) << out;
        if (!withAudio) {
            EXPECT_FALSE(saved.front().audio);
            EXPECT_EQ(audioFiles(), 0U);
            return;
        }
        ASSERT_TRUE(saved.front().audio);
        const auto file = audioFolder() / saved.front().audio->filename;
        const auto probe = testsupport::AudioFileProbe::read(file);
        ASSERT_TRUE(probe) << file;
        EXPECT_NEAR(probe->decodedSeconds, saved.front().audio->durationSeconds(), 0.1);
        EXPECT_GE(probe->decodedSeconds, 2.9);
        EXPECT_NE(tool.errors().find("Saved with"), std::string::npos);
    }

    std::optional<testsupport::PulseTestServer> server_;
    std::filesystem::path home_;
};

TEST_F(DictateToolTests, RecordsUntilEnterAndPrintsTheSavedDictation) {
    ORLUNE_REQUIRE_PULSE(server_);
    ToolProcess tool({}, home_);
    ASSERT_TRUE(tool.started());
    speakWhenListening(tool);
    tool.type("\n");
    ASSERT_EQ(tool.wait(), 0) << tool.errors();
    expectSaved(tool);
}

TEST_F(DictateToolTests, RecordsForTheGivenDuration) {
    ORLUNE_REQUIRE_PULSE(server_);
    ToolProcess tool({"--seconds", "6"}, home_);
    tool.closeInput(); // the end of input does not end a timed take
    speakWhenListening(tool);
    ASSERT_EQ(tool.wait(), 0) << tool.errors();
    expectSaved(tool);
}

// The user's dictionary in the library reaches the cleanup, and "keep audio" off in the
// settings keeps no recording.
TEST_F(DictateToolTests, UsesTheLibraryDictionaryAndTheAudioSetting) {
    ORLUNE_REQUIRE_PULSE(server_);
    {
        ThreadPool pool(1);
        auto store = std::make_shared<SqliteDictationStore>(
            DictationModelContainer::makePersistent(false, support()), pool);
        CustomWord word;
        word.id = Uuid::random();
        word.term = "Acme Corp";
        word.soundsLike = "the company";
        runBlocking(store->upsertWord(word));
    }
    const auto config = home_ / "config" / "dev.eriverizav.ori";
    std::filesystem::create_directories(config);
    std::filesystem::permissions(home_ / "config", std::filesystem::perms::owner_all);
    std::filesystem::permissions(config, std::filesystem::perms::owner_all);
    {
        std::ofstream file(config / "settings.json");
        file << R"({"orlune.settings.saveAudio": false})";
    }
    std::filesystem::permissions(config / "settings.json", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write);
    ToolProcess tool({"--seconds", "6"}, home_);
    speakWhenListening(tool);
    ASSERT_EQ(tool.wait(), 0) << tool.errors();
    expectSaved(tool, "Acme Corp reported", false);
    EXPECT_NE(tool.errors().find("Saved without audio"), std::string::npos) << tool.errors();
}

TEST_F(DictateToolTests, ATakeWithoutSoundSavesNothing) {
    ORLUNE_REQUIRE_PULSE(server_);
    ToolProcess tool({"--seconds", "1.5"}, home_);
    EXPECT_EQ(tool.wait(), 1);
    EXPECT_NE(tool.errors().find("No audio from your microphone"), std::string::npos)
        << tool.errors();
    EXPECT_EQ(tool.output(), "");
    EXPECT_TRUE(library().empty());
    EXPECT_EQ(audioFiles(), 0U);
}

TEST_F(DictateToolTests, CtrlCAbandonsTheTake) {
    ORLUNE_REQUIRE_PULSE(server_);
    ToolProcess tool({}, home_);
    speakWhenListening(tool);
    tool.interrupt();
    EXPECT_EQ(tool.wait(), 1);
    EXPECT_NE(tool.errors().find("abandoned; nothing was saved"), std::string::npos)
        << tool.errors();
    EXPECT_EQ(tool.output(), "");
    EXPECT_TRUE(library().empty());
    EXPECT_EQ(audioFiles(), 0U);
}

// A mistyped input used to record from the default one without a word: it is refused with the
// inputs there are, before the microphone opens; a listed one is recorded from.
TEST_F(DictateToolTests, AnUnknownInputIsRefusedWithTheInputsListed) {
    ORLUNE_REQUIRE_PULSE(server_);
    ToolProcess unknown({"--input", "no-such-microphone", "--seconds", "2"}, home_);
    EXPECT_EQ(unknown.wait(), 2);
    const std::string errors = unknown.errors();
    EXPECT_NE(errors.find("orlune-dictate: no input named \"no-such-microphone\"; the inputs "
                          "are:\n"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("\n  " + server_->source()), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Listening on"), std::string::npos) << "the microphone opened";
    EXPECT_TRUE(library().empty());

    ToolProcess listed({"--input", server_->source(), "--seconds", "6"}, home_);
    listed.closeInput();
    speakWhenListening(listed);
    ASSERT_EQ(listed.wait(), 0) << listed.errors();
    EXPECT_NE(listed.errors().find("Listening on " + server_->source()), std::string::npos);
    expectSaved(listed);
}

TEST_F(DictateToolTests, RefusesBadUsage) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--seconds", "0"},
                                                      {"--seconds", "ten"},
                                                      {"--seconds", "4000"},
                                                      {"--style", "loud"},
                                                      {"--frobnicate"},
                                                      {"--seconds"}}) {
        ToolProcess tool(arguments, home_);
        EXPECT_EQ(tool.wait(), 2) << arguments.front();
        EXPECT_NE(tool.errors().find("usage: orlune-dictate"), std::string::npos);
    }
    ToolProcess help({"--help"}, home_);
    EXPECT_EQ(help.wait(), 0);
    EXPECT_NE(help.errors().find("usage: orlune-dictate"), std::string::npos);
}

} // namespace
} // namespace orlune
