#pragma once

#include "OrluneSpeech/Audio/FfmpegHandles.hpp"
#include "OrluneSpeech/Files/AudioFileInput.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace orlune {

// Reads a whole audio file of one of the supported containers (AudioFileInput) as 16 kHz mono
// samples, signed 16-bit (the speech analyzer's format) or 32-bit float (the speech models'),
// one chunk at a time. The channels, rate
// and sample format may change from frame to frame (files joined one after another): each part
// is converted as what it is, so the result keeps the file's length and speed. Not thread-safe;
// one reader.
class AudioFileDecoder {
public:
    static constexpr int kSampleRate = 16000;
    // The most samples one `read` gives, however large the file's frames are.
    static constexpr std::size_t kMaxChunkSamples = 8192;

    // The sample type `read` hands out.
    enum class Samples { int16, float32 };

    // Opens the file's best audio stream. Throws AudioFileReadError when the file cannot be
    // opened, is not a regular file of a supported container, holds no audio stream, has no
    // decoder, or states an implausible rate or channel count.
    explicit AudioFileDecoder(const std::filesystem::path& file, Samples samples = Samples::int16);
    AudioFileDecoder(AudioFileDecoder&&) noexcept = default;
    AudioFileDecoder& operator=(AudioFileDecoder&&) noexcept = default;

    // Replaces `chunk` with the next samples (at most kMaxChunkSamples); false at the end of the
    // file, with `chunk` empty. Throws AudioFileReadError when decoding fails or a frame has an
    // implausible rate or channel count. Each overload needs the decoder made for its sample
    // type (std::logic_error otherwise).
    bool read(std::vector<std::int16_t>& chunk);
    bool read(std::vector<float>& chunk);

    // The stream's duration in seconds as the container states it; 0 when unknown.
    double statedSeconds() const { return statedSeconds_; }

    // Goes to `seconds` into the file (below 0 counts as 0): the next read starts with the
    // sample at that time, or ends at once past the end. Throws AudioFileReadError when the file
    // cannot be sought.
    void seek(double seconds);

private:
    // What the resampler was made for; a frame of another shape needs a new one.
    struct Shape {
        AVChannelOrder order = AV_CHANNEL_ORDER_UNSPEC;
        int channels = 0;
        std::uint64_t mask = 0;
        int rate = 0;
        int format = -1;
        bool operator==(const Shape&) const = default;
    };
    Shape shapeOf(const AVFrame& frame) const;
    void rebuild(const Shape& shape);
    int samplesBeforeSeekTarget();
    template <class Sample>
    bool readInto(std::vector<Sample>& chunk);
    template <class Sample>
    void convertSome(std::vector<Sample>& chunk);
    template <class Sample>
    void drain(std::vector<Sample>& chunk);

    std::filesystem::path file_;
    Samples samples_;
    AudioFileInput input_;
    ffmpeg::CodecContextHandle codec_;
    ffmpeg::SwrHandle swr_;
    ffmpeg::PacketHandle packet_;
    ffmpeg::FrameHandle frame_;
    Shape shape_;
    // Samples of `frame_` already handed to the resampler.
    int consumed_ = 0;
    // The most input samples handed over at once, so that one chunk stays within its cap.
    int inputSlice_ = 0;
    double statedSeconds_ = 0;
    // Set by seek: the time the next frames are cut to, since the container lands earlier.
    std::optional<double> seekTarget_;
    // Damaged frames left out so far; beyond the limit the file counts as undecodable.
    static constexpr int kMaxInvalidFrames = 64;
    int invalidFrames_ = 0;
    bool inputEnded_ = false;
    bool done_ = false;
};

} // namespace orlune
