#include "tests/Support/Audio/PulseTestServer.hpp"

#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace orlune::testsupport {

std::optional<PulseTestServer> PulseTestServer::fromEnvironment() {
    const char* server = std::getenv("PULSE_SERVER");
    const char* source = std::getenv("ORLUNE_PULSE_SOURCE");
    const char* fifo = std::getenv("ORLUNE_PULSE_FIFO");
    const char* format = std::getenv("ORLUNE_PULSE_FIFO_FORMAT");
    if (server == nullptr || source == nullptr || fifo == nullptr || format == nullptr) {
        return std::nullopt;
    }
    PulseTestServer result;
    result.source_ = source;
    result.fifo_ = fifo;
    std::stringstream parts(format);
    std::string sample;
    std::string rate;
    std::string channels;
    std::getline(parts, sample, ':');
    std::getline(parts, rate, ':');
    std::getline(parts, channels, ':');
    result.rate_ = std::atoi(rate.c_str());
    result.channels_ = std::atoi(channels.c_str());
    if (sample != "s16le" || result.rate_ <= 0 || result.channels_ <= 0) {
        return std::nullopt;
    }
    return result;
}

bool PulseTestServer::servicesRequired() {
    const char* required = std::getenv("ORLUNE_REQUIRE_SERVICES");
    return required != nullptr && std::string(required) == "1";
}

bool PulseTestServer::recording() const {
    // pactl finds the server through $PULSE_SERVER, as the programs under test do.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        ::popen("pactl list short source-outputs", "r"), ::pclose);
    if (!pipe) {
        return false;
    }
    char buffer[256];
    return std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr;
}

std::filesystem::path PulseTestServer::makeSpeech(const std::string& text, double seconds,
                                                  const std::filesystem::path& folder) const {
    const std::filesystem::path wav = folder / "speech.wav";
    const std::filesystem::path raw = folder / "speech.raw";
    SpeechFixtures::speechWav(text, wav, rate_, channels_, seconds);
    SpeechFixtures::rawPcm(wav, raw, rate_, channels_);
    return raw;
}

PulseFeeder::PulseFeeder(std::filesystem::path fifo, std::filesystem::path raw) {
    thread_ = std::thread([this, fifo = std::move(fifo), raw = std::move(raw)] {
        std::ifstream in(raw, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        // Non-blocking, so that a source that stops reading (its last recorder went away)
        // ends the feed after a short stall instead of hanging the test.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        constexpr int kStallMilliseconds = 1000;
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EAGAIN) {
                pollfd writable{fd, POLLOUT, 0};
                const int ready = ::poll(&writable, 1, kStallMilliseconds);
                if (ready > 0 || (ready < 0 && errno == EINTR)) {
                    continue;
                }
            }
            break;
        }
        ::close(fd);
        ok_ = written == bytes.size();
    });
}

PulseFeeder::~PulseFeeder() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool PulseFeeder::wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
    return ok_;
}

} // namespace orlune::testsupport
