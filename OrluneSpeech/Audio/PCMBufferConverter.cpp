#include "OrluneSpeech/Audio/PCMBufferConverter.hpp"

#include "OrluneSpeech/Audio/FfmpegLog.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace orlune {

namespace {

AVSampleFormat planarFormat(SampleFormat format) {
    switch (format) {
    case SampleFormat::float32:
        return AV_SAMPLE_FMT_FLTP;
    case SampleFormat::int16:
        return AV_SAMPLE_FMT_S16P;
    case SampleFormat::int32:
        return AV_SAMPLE_FMT_S32P;
    }
    return AV_SAMPLE_FMT_NONE;
}

// The start of channel `c`'s samples, as libswresample's byte pointers.
template <class Buffer>
auto* channelBytes(Buffer& buffer, std::uint32_t c) {
    using Byte = std::conditional_t<std::is_const_v<Buffer>, const std::uint8_t, std::uint8_t>;
    switch (buffer.format().sampleFormat) {
    case SampleFormat::float32:
        return reinterpret_cast<Byte*>(buffer.floatChannel(c).data());
    case SampleFormat::int16:
        return reinterpret_cast<Byte*>(buffer.int16Channel(c).data());
    case SampleFormat::int32:
        return reinterpret_cast<Byte*>(buffer.int32Channel(c).data());
    }
    return static_cast<Byte*>(nullptr);
}

} // namespace

std::optional<PCMBufferConverter> PCMBufferConverter::make(const AudioFormat& from,
                                                           const AudioFormat& to) {
    if (!from.isUsable() || !to.isUsable() || std::floor(from.sampleRate) != from.sampleRate ||
        std::floor(to.sampleRate) != to.sampleRate) {
        return std::nullopt;
    }
    ffmpeg::quietLibraryLog();
    AVChannelLayout inLayout;
    AVChannelLayout outLayout;
    av_channel_layout_default(&inLayout, static_cast<int>(from.channelCount));
    av_channel_layout_default(&outLayout, static_cast<int>(to.channelCount));
    SwrContext* raw = nullptr;
    const int made = swr_alloc_set_opts2(
        &raw, &outLayout, planarFormat(to.sampleFormat), static_cast<int>(to.sampleRate), &inLayout,
        planarFormat(from.sampleFormat), static_cast<int>(from.sampleRate), 0, nullptr);
    ffmpeg::SwrHandle swr(raw);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (made < 0 || !swr) {
        return std::nullopt;
    }
    // A mix down to mono averages the channels, so the level of a source whose channels carry
    // the same signal is kept (libswresample's default adds them at -3 dB, which is louder).
    if (to.channelCount == 1 && from.channelCount > 1) {
        const std::vector<double> matrix(from.channelCount, 1.0 / from.channelCount);
        if (swr_set_matrix(swr.get(), matrix.data(), static_cast<int>(from.channelCount)) < 0) {
            return std::nullopt;
        }
    }
    if (swr_init(swr.get()) < 0) {
        return std::nullopt;
    }
    return PCMBufferConverter(std::move(swr), from, to);
}

std::uint32_t PCMBufferConverter::outputCapacity(std::uint32_t frames) const {
    const double ratio = outputFormat_.sampleRate / inputFormat_.sampleRate;
    return static_cast<std::uint32_t>(ratio * frames) + 64;
}

std::optional<PCMBuffer> PCMBufferConverter::convert(const PCMBuffer& buffer) {
    lastConversionFailed_ = false;
    if (buffer.format() != inputFormat_) {
        lastConversionFailed_ = true;
        return std::nullopt;
    }
    auto output = PCMBuffer::make(outputFormat_, outputCapacity(buffer.frameLength()));
    if (!output) {
        lastConversionFailed_ = true;
        return std::nullopt;
    }
    std::vector<const std::uint8_t*> in(inputFormat_.channelCount);
    for (std::uint32_t c = 0; c < inputFormat_.channelCount; ++c) {
        in[c] = channelBytes(buffer, c);
    }
    std::vector<std::uint8_t*> out(outputFormat_.channelCount);
    for (std::uint32_t c = 0; c < outputFormat_.channelCount; ++c) {
        out[c] = channelBytes(*output, c);
    }
    const int produced =
        swr_convert(swr_.get(), out.data(), static_cast<int>(output->frameCapacity()), in.data(),
                    static_cast<int>(buffer.frameLength()));
    if (produced < 0) {
        lastConversionFailed_ = true;
        return std::nullopt;
    }
    if (produced == 0) {
        return std::nullopt;
    }
    output->setFrameLength(static_cast<std::uint32_t>(produced));
    return output;
}

std::optional<PCMBuffer> PCMBufferConverter::copy(const PCMBuffer& buffer) {
    auto copied = PCMBuffer::make(buffer.format(), buffer.frameLength());
    if (!copied) {
        return std::nullopt;
    }
    copied->setFrameLength(buffer.frameLength());
    const std::uint32_t frames = buffer.frameLength();
    const std::uint32_t channels = buffer.format().channelCount;
    if (buffer.hasFloatData()) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            std::copy_n(buffer.floatChannel(c).begin(), frames, copied->floatChannel(c).begin());
        }
        return copied;
    }
    if (buffer.hasInt16Data()) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            std::copy_n(buffer.int16Channel(c).begin(), frames, copied->int16Channel(c).begin());
        }
        return copied;
    }
    return std::nullopt;
}

} // namespace orlune
