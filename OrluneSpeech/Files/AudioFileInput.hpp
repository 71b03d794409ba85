#pragma once

#include "Core/Base/FileDescriptor.hpp"
#include "OrluneSpeech/Audio/FfmpegHandles.hpp"
#include "OrluneSpeech/Files/AudioFileReadError.hpp"

#include <atomic>
#include <filesystem>
#include <string>

namespace orlune {

// One audio file opened for FFmpeg so that FFmpeg opens nothing itself: the file is opened here
// without following a link in its place and without waiting on a pipe, must be a regular file,
// and is read through that descriptor only, as one of the supported audio containers. Playlists,
// manifests and scripts that name other files are refused, and nothing they name is opened.
// Move-only; one reader at a time.
class AudioFileInput {
public:
    // The containers read (FFmpeg's names): MPEG-4 and QuickTime, MP3, ADTS AAC, WAV, Wave64,
    // AIFF, CAF, FLAC, Ogg, Matroska and WebM, AMR, Sun AU.
    static constexpr const char* kFormats =
        "mov,mp4,m4a,3gp,3g2,mj2,mp3,aac,wav,w64,aiff,caf,flac,ogg,matroska,webm,amr,au";
    // Sample rates outside this range are refused as implausible: below it a small file would
    // stand for hours of audio, above it no recording exists.
    static constexpr int kMinimumSampleRate = 4000;
    static constexpr int kMaximumSampleRate = 768000;
    // The most channels a stream may have (the resampler's own limit).
    static constexpr int kMaximumChannels = 64;

    // Opens `file` and finds its best audio stream. Throws AudioFileReadError, naming the file
    // and the reason, for anything that is not a regular file, a container not listed above, a
    // file without an audio stream or decoder, or an implausible rate or channel count.
    explicit AudioFileInput(const std::filesystem::path& file);

    AVFormatContext* format() const { return format_.get(); }
    const AVStream& stream() const { return *format_->streams[stream_]; }
    int streamIndex() const { return stream_; }
    const AVCodec& decoder() const { return *decoder_; }

    // The audio stream's duration in seconds as the container states it; 0 when unknown.
    double statedSeconds() const;
    // Whether statedSeconds is only FFmpeg's estimate from the bit rate (an MP3 without a
    // frame count), not a length the file states.
    bool statesAnEstimate() const;
    // Where the audio stream's last packet ends, in seconds from its start, reading the file
    // to its end (the input is used up then); 0 without a timed packet. Stops early, with what
    // it has, once `stop` is true.
    double heldSeconds(const std::atomic<bool>& stop);

    // Whether a stream or frame of this rate and channel count is decoded at all.
    static bool isPlausible(int sampleRate, int channels);

private:
    FileDescriptor file_;
    // Declared after the descriptor and before the context: the context goes first, then the
    // reader it used, then the descriptor.
    ffmpeg::CustomIoHandle io_;
    ffmpeg::InputContextHandle format_;
    int stream_ = -1;
    const AVCodec* decoder_ = nullptr;
};

// Throws the AudioFileReadError "cannot read <name>: <what> (<FFmpeg's reason>)"; the reason is
// left out when `code` is not an FFmpeg error (0 or more).
[[noreturn]] void
failReading(const std::filesystem::path& file, const std::string& what, int code = 0,
            AudioFileReadError::Reason reason = AudioFileReadError::Reason::unreadable);

} // namespace orlune
