#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace orlune::testsupport {

// The private PulseAudio daemon that scripts/services/pulseaudio.sh starts: a pipe source
// ($ORLUNE_PULSE_SOURCE, the default source) fed through the FIFO $ORLUNE_PULSE_FIFO with raw
// PCM in $ORLUNE_PULSE_FIFO_FORMAT ("s16le:<rate>:<channels>").
class PulseTestServer {
public:
    // The server's settings, or none when the service is not running.
    static std::optional<PulseTestServer> fromEnvironment();
    // True when tests must fail instead of skipping without the service.
    static bool servicesRequired();

    const std::string& source() const { return source_; }
    const std::filesystem::path& fifo() const { return fifo_; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }

    // Some program has a recording stream open on the server (a microphone is in use).
    bool recording() const;

    // Speech (padded with silence to `seconds`) converted to the FIFO's format, as raw PCM.
    std::filesystem::path makeSpeech(const std::string& text, double seconds,
                                     const std::filesystem::path& folder) const;

private:
    std::string source_;
    std::filesystem::path fifo_;
    int rate_ = 0;
    int channels_ = 0;
};

// Writes raw PCM into the pipe source's FIFO on a background thread (the write blocks while the
// server has not read). Joined by `wait` or the destructor.
class PulseFeeder {
public:
    PulseFeeder(std::filesystem::path fifo, std::filesystem::path raw);
    ~PulseFeeder();
    PulseFeeder(const PulseFeeder&) = delete;
    PulseFeeder& operator=(const PulseFeeder&) = delete;

    // Waits until every byte was written; false on a write error.
    bool wait();

private:
    std::thread thread_;
    bool ok_ = false;
};

// Skips the test without the service, or fails it when services are required.
#define ORLUNE_REQUIRE_PULSE(server)                                                               \
    do {                                                                                           \
        if (!(server)) {                                                                           \
            if (::orlune::testsupport::PulseTestServer::servicesRequired()) {                      \
                FAIL() << "the private PulseAudio service is not running";                         \
            }                                                                                      \
            GTEST_SKIP() << "no private PulseAudio service (ORLUNE_PULSE_FIFO unset)";             \
        }                                                                                          \
    } while (false)

} // namespace orlune::testsupport
