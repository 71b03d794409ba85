/*
 * Hands each open request straight to PulseAudioFilePlayer::open, whose exceptions pass through
 * unchanged, and builds one shared opener on first use, which C++ makes thread-safe for a
 * function-local static.
 */
#include "OrluneSpeech/Audio/PulseAudioPlayback.hpp"

#include "OrluneSpeech/Audio/PulseAudioFilePlayer.hpp"

namespace orlune {

std::unique_ptr<AudioFilePlayer> PulseAudioPlayback::open(const std::filesystem::path& file,
                                                          Executor& callbacks) {
    return PulseAudioFilePlayer::open(file, callbacks);
}

std::shared_ptr<AudioFilePlayerOpening> PulseAudioPlayback::shared() {
    static const auto playback = std::make_shared<PulseAudioPlayback>();
    return playback;
}

} // namespace orlune
