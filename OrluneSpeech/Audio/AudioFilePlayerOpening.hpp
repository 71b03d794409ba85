#pragma once

#include "Core/Async/Executor.hpp"
#include "OrluneSpeech/Audio/AudioFilePlayer.hpp"

#include <filesystem>
#include <memory>

namespace orlune {

// Loads audio files for playback.
class AudioFilePlayerOpening {
public:
    virtual ~AudioFilePlayerOpening() = default;

    // A player for `file`, ready to play from its start; its end of playback is reported on
    // `callbacks`, which must outlive the player. Throws AudioPlaybackError: unreadableFile when
    // the file cannot be played, soundServerUnavailable when nothing can be.
    virtual std::unique_ptr<AudioFilePlayer> open(const std::filesystem::path& file,
                                                  Executor& callbacks) = 0;
};

} // namespace orlune
