#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

class AudioEngine;
class PreferredAudioInput;

// Points an engine's input at the microphone the user chose. Stateless; every outcome other
// than success is logged and leaves the engine on the server's default source.
class PreferredMicrophoneRouting {
public:
    PreferredMicrophoneRouting() = delete;

    // Routes `engine` to `preferred`'s device when it is connected and not already the
    // default. Never throws.
    static void route(AudioEngine& engine, const PreferredAudioInput& preferred);

    // The index of every source of the server, microphones and monitors alike.
    static std::vector<std::uint32_t> audioDeviceIDs(AudioEngine& engine);
    // The index of the source named `uid` (monitors included), or none.
    static std::optional<std::uint32_t> audioDeviceID(AudioEngine& engine, const std::string& uid);
};

} // namespace orlune
