#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace orlune::testsupport {

int SpeechFixtures::run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

void SpeechFixtures::speechWav(const std::string& text, const std::filesystem::path& wav, int rate,
                               int channels, double seconds) {
    const std::filesystem::path spoken = wav.string() + ".espeak.wav";
    if (run({"espeak-ng", "-w", spoken.string(), text}) != 0) {
        throw std::runtime_error("espeak-ng failed");
    }
    std::vector<std::string> sox = {
        "sox", spoken.string(), "-r", std::to_string(rate), "-c", std::to_string(channels), "-b",
        "16",  wav.string()};
    if (seconds > 0) {
        sox.insert(sox.end(), {"pad", "0", "10", "trim", "0", std::to_string(seconds)});
    }
    const int status = run(sox);
    std::filesystem::remove(spoken);
    if (status != 0) {
        throw std::runtime_error("sox failed");
    }
}

void SpeechFixtures::rawPcm(const std::filesystem::path& input, const std::filesystem::path& raw,
                            int rate, int channels) {
    if (run({"sox", input.string(), "-t", "raw", "-e", "signed", "-b", "16", "-L", "-r",
             std::to_string(rate), "-c", std::to_string(channels), raw.string()}) != 0) {
        throw std::runtime_error("sox failed");
    }
}

std::filesystem::path SpeechFixtures::scratchFolder(const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr ? base : "/tmp") + "/orlune-" + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder");
    }
    return buffer.data();
}

} // namespace orlune::testsupport
