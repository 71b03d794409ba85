#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace orlune {

// The PulseAudio source name of the microphone the user chose, absent for the system default.
// Written on the main thread, read by the capture when it opens the microphone; each read and
// write is atomic.
class PreferredAudioInput {
public:
    // The process-wide holder, created once on first use with no device (thread-safe).
    static PreferredAudioInput& shared();

    explicit PreferredAudioInput(std::optional<std::string> deviceUID = std::nullopt);

    PreferredAudioInput(const PreferredAudioInput&) = delete;
    PreferredAudioInput& operator=(const PreferredAudioInput&) = delete;

    std::optional<std::string> deviceUID() const;
    // Replaces the choice; no id clears it.
    void setDeviceUID(std::optional<std::string> deviceUID);

private:
    mutable std::mutex lock_;
    std::optional<std::string> storedDeviceUID_;
};

} // namespace orlune
