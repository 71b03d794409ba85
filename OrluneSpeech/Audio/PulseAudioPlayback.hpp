#pragma once

#include "OrluneSpeech/Audio/AudioFilePlayerOpening.hpp"

#include <memory>

namespace orlune {

// Opens files for playback on the sound server (PulseAudioFilePlayer). Stateless; any thread.
class PulseAudioPlayback final : public AudioFilePlayerOpening {
public:
    std::unique_ptr<AudioFilePlayer> open(const std::filesystem::path& file,
                                          Executor& callbacks) override;

    // The process's opener.
    static std::shared_ptr<AudioFilePlayerOpening> shared();
};

} // namespace orlune
