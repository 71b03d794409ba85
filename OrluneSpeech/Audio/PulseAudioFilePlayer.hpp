#pragma once

#include "Core/Async/Executor.hpp"
#include "OrluneSpeech/Audio/AudioFilePlayer.hpp"

#include <filesystem>
#include <memory>

namespace orlune {

// Plays one audio file on the sound server's default sink: the file is decoded (FFmpeg, as 16
// kHz mono) into a PulseAudio playback stream as the server asks for more, on the connection's
// own loop thread. The position is the stream's clock since the last seek; the end of
// playback is the stream drained after the file's last sample.
class PulseAudioFilePlayer final : public AudioFilePlayer {
public:
    // Connects, opens `file` and a paused playback stream. Throws AudioPlaybackError:
    // soundServerUnavailable without a server (or when it refuses the stream), unreadableFile
    // when the file is no audio it can decode. The end of playback is reported on `callbacks`.
    static std::unique_ptr<PulseAudioFilePlayer> open(const std::filesystem::path& file,
                                                      Executor& callbacks);
    // Ends any sound; no finish handler runs afterwards.
    ~PulseAudioFilePlayer() override;
    PulseAudioFilePlayer(const PulseAudioFilePlayer&) = delete;
    PulseAudioFilePlayer& operator=(const PulseAudioFilePlayer&) = delete;

    double duration() const override;
    double currentTime() override;
    void setCurrentTime(double seconds) override;
    void play() override;
    void pause() override;
    void stop() override;
    void setFinishHandler(FinishHandler handler) override;

    // The client name the server lists the playback under.
    static constexpr const char* kClientName = "Orlune Vesk playback";

private:
    struct Impl;
    explicit PulseAudioFilePlayer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace orlune
