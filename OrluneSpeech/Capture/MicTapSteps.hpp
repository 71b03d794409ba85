#pragma once

#include "OrluneSpeech/Audio/AudioEngine.hpp"
#include "OrluneSpeech/Capture/MicTapState.hpp"

#include <mutex>

namespace orlune {

class PreferredAudioInput;

// The steps both captures take around the engine's input tap.
struct MicTapSteps {
    // Routes the engine to the preferred microphone and returns its input format, logging it.
    // Throws OrluneError::audioInputProducedNothing for a 0 Hz or otherwise unusable format,
    // before any tap is installed.
    static AudioFormat routedInputFormat(AudioEngine& engine, const PreferredAudioInput& preferred);

    // Records that the tap is installed.
    static void markInstalled(std::mutex& lock, MicTapState& state);

    // Removes the tap if it is installed: at most once, however often stop and the destructor
    // run, even when they race.
    static void removeOnce(AudioEngine& engine, std::mutex& lock, MicTapState& state);
};

} // namespace orlune
