#pragma once

#include "OrluneSpeech/Audio/FfmpegHandles.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace orlune {

// Reads a whole audio file in any format FFmpeg knows, as 16 kHz mono signed 16-bit samples
// (the speech analyzer's format), one chunk at a time. Not thread-safe; one reader.
class AudioFileDecoder {
public:
    static constexpr int kSampleRate = 16000;

    // Opens the file's best audio stream. Throws AudioFileReadError when the file cannot be
    // opened, holds no audio stream or has no decoder.
    explicit AudioFileDecoder(const std::filesystem::path& file);
    AudioFileDecoder(AudioFileDecoder&&) noexcept = default;
    AudioFileDecoder& operator=(AudioFileDecoder&&) noexcept = default;

    // Replaces `chunk` with the next samples (some hundreds to thousands); false at the end of
    // the file, with `chunk` empty. Throws AudioFileReadError when decoding fails.
    bool read(std::vector<std::int16_t>& chunk);

    // The stream's duration in seconds as the container states it; 0 when unknown.
    double statedSeconds() const { return statedSeconds_; }

private:
    void convert(const AVFrame* frame, std::vector<std::int16_t>& chunk);
    void drain(std::vector<std::int16_t>& chunk);

    std::filesystem::path file_;
    ffmpeg::InputContextHandle format_;
    ffmpeg::CodecContextHandle codec_;
    ffmpeg::SwrHandle swr_;
    ffmpeg::PacketHandle packet_;
    ffmpeg::FrameHandle frame_;
    int stream_ = -1;
    double statedSeconds_ = 0;
    bool inputEnded_ = false;
    bool done_ = false;
};

} // namespace orlune
