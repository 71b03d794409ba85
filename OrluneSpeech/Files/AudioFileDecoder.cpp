#include "OrluneSpeech/Files/AudioFileDecoder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace orlune {

AudioFileDecoder::AudioFileDecoder(const std::filesystem::path& file, Samples samples)
    : file_(file)
    , samples_(samples)
    , input_(file) {
    statedSeconds_ = input_.statedSeconds();
    codec_.reset(avcodec_alloc_context3(&input_.decoder()));
    if (!codec_) {
        failReading(file, "out of memory", AVERROR(ENOMEM));
    }
    int code = avcodec_parameters_to_context(codec_.get(), input_.stream().codecpar);
    if (code >= 0) {
        code = avcodec_open2(codec_.get(), &input_.decoder(), nullptr);
    }
    if (code < 0) {
        failReading(file, "the decoder cannot start", code);
    }
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) {
        failReading(file, "out of memory", AVERROR(ENOMEM));
    }
}

AudioFileDecoder::Shape AudioFileDecoder::shapeOf(const AVFrame& frame) const {
    Shape shape;
    shape.channels = frame.ch_layout.nb_channels;
    shape.rate = frame.sample_rate;
    shape.format = frame.format;
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
        shape.order = AV_CHANNEL_ORDER_NATIVE;
        shape.mask = frame.ch_layout.u.mask;
        return shape;
    }
    // Some formats leave the layout open (or name the channels one by one); take the usual one
    // for the channel count.
    AVChannelLayout usual{};
    av_channel_layout_default(&usual, shape.channels);
    shape.order = usual.order;
    shape.mask = usual.order == AV_CHANNEL_ORDER_NATIVE ? usual.u.mask : 0;
    return shape;
}

void AudioFileDecoder::rebuild(const Shape& shape) {
    AVChannelLayout in{};
    if (shape.order == AV_CHANNEL_ORDER_NATIVE) {
        av_channel_layout_from_mask(&in, shape.mask);
    } else {
        in.order = AV_CHANNEL_ORDER_UNSPEC;
        in.nb_channels = shape.channels;
    }
    AVChannelLayout mono{};
    av_channel_layout_default(&mono, 1);
    SwrContext* swr = nullptr;
    int code = swr_alloc_set_opts2(
        &swr, &mono, samples_ == Samples::float32 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16,
        kSampleRate, &in, static_cast<AVSampleFormat>(shape.format), shape.rate, 0, nullptr);
    swr_.reset(swr);
    if (code >= 0) {
        code = swr_init(swr_.get());
    }
    if (code < 0) {
        swr_.reset();
        failReading(file_, "cannot convert its samples", code);
    }
    shape_ = shape;
    // Half the cap's worth of input leaves room for the resampler's delay and rounding.
    inputSlice_ = std::max(1, static_cast<int>(static_cast<std::int64_t>(kMaxChunkSamples / 2) *
                                               shape.rate / kSampleRate));
}

template <class Sample>
void AudioFileDecoder::convertSome(std::vector<Sample>& chunk) {
    const AVFrame& frame = *frame_;
    const int take = std::min(frame.nb_samples - consumed_, inputSlice_);
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int channels = frame.ch_layout.nb_channels;
    const std::size_t offset = static_cast<std::size_t>(consumed_) *
                               static_cast<std::size_t>(av_get_bytes_per_sample(format)) *
                               static_cast<std::size_t>(planar ? 1 : channels);
    std::array<const std::uint8_t*, AudioFileInput::kMaximumChannels> planes{};
    for (int plane = 0; plane < (planar ? channels : 1); ++plane) {
        planes[static_cast<std::size_t>(plane)] = frame.extended_data[plane] + offset;
    }
    const int room = static_cast<int>(kMaxChunkSamples - chunk.size());
    const int capacity = std::clamp(swr_get_out_samples(swr_.get(), take), 0, room);
    const std::size_t start = chunk.size();
    chunk.resize(start + static_cast<std::size_t>(capacity));
    auto* out = reinterpret_cast<std::uint8_t*>(chunk.data() + start);
    const int made = swr_convert(swr_.get(), &out, capacity, planes.data(), take);
    if (made < 0) {
        failReading(file_, "sample conversion failed", made);
    }
    consumed_ += take;
    chunk.resize(start + static_cast<std::size_t>(made));
}

template <class Sample>
void AudioFileDecoder::drain(std::vector<Sample>& chunk) {
    // The resampler keeps a few samples of delay; flush them when it is done with.
    if (!swr_) {
        return;
    }
    const int room = static_cast<int>(kMaxChunkSamples - chunk.size());
    const int capacity = std::clamp(swr_get_out_samples(swr_.get(), 0), 0, room);
    const std::size_t start = chunk.size();
    chunk.resize(start + static_cast<std::size_t>(capacity));
    auto* out = reinterpret_cast<std::uint8_t*>(chunk.data() + start);
    const int made = swr_convert(swr_.get(), &out, capacity, nullptr, 0);
    chunk.resize(start + static_cast<std::size_t>(made > 0 ? made : 0));
    swr_.reset();
}

void AudioFileDecoder::seek(double seconds) {
    const double target = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    const AVStream& stream = input_.stream();
    const std::int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
    const std::int64_t timestamp =
        start + av_rescale_q(std::llround(target * AV_TIME_BASE), AV_TIME_BASE_Q, stream.time_base);
    // Backward: the packet at or before the target, so no sample of it is skipped.
    const int code =
        av_seek_frame(input_.format(), input_.streamIndex(), timestamp, AVSEEK_FLAG_BACKWARD);
    if (code < 0) {
        failReading(file_, "cannot seek", code);
    }
    avcodec_flush_buffers(codec_.get());
    av_frame_unref(frame_.get());
    consumed_ = 0;
    // The resampler's delayed samples belong to the old place.
    swr_.reset();
    seekTarget_ = target;
    inputEnded_ = false;
    done_ = false;
}

// The samples of the frame just decoded that lie before the seek target; all of them when the
// frame ends before it.
int AudioFileDecoder::samplesBeforeSeekTarget() {
    if (!seekTarget_) {
        return 0;
    }
    const AVFrame& frame = *frame_;
    const std::int64_t pts =
        frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
    if (pts == AV_NOPTS_VALUE || frame.sample_rate <= 0) {
        seekTarget_.reset();
        return 0;
    }
    const AVStream& stream = input_.stream();
    const std::int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
    const double frameStart = static_cast<double>(pts - start) * av_q2d(stream.time_base);
    const auto skip = static_cast<std::int64_t>(
        std::llround((*seekTarget_ - frameStart) * static_cast<double>(frame.sample_rate)));
    if (skip >= frame.nb_samples) {
        return frame.nb_samples;
    }
    seekTarget_.reset();
    return static_cast<int>(std::max<std::int64_t>(skip, 0));
}

bool AudioFileDecoder::read(std::vector<std::int16_t>& chunk) {
    if (samples_ != Samples::int16) {
        throw std::logic_error("the decoder was made for float samples");
    }
    return readInto(chunk);
}

bool AudioFileDecoder::read(std::vector<float>& chunk) {
    if (samples_ != Samples::float32) {
        throw std::logic_error("the decoder was made for 16-bit samples");
    }
    return readInto(chunk);
}

template <class Sample>
bool AudioFileDecoder::readInto(std::vector<Sample>& chunk) {
    chunk.clear();
    while (!done_) {
        if (consumed_ < frame_->nb_samples) {
            // Joined files change channels, rate or sample format part-way: the resampler is
            // made anew for each shape, after the old one gave up what it held.
            const Shape shape = shapeOf(*frame_);
            if (!swr_ || shape != shape_) {
                drain(chunk);
                rebuild(shape);
                if (!chunk.empty()) {
                    return true;
                }
            }
            convertSome(chunk);
            if (!chunk.empty()) {
                return true;
            }
            continue;
        }
        av_frame_unref(frame_.get());
        consumed_ = 0;
        const int received = avcodec_receive_frame(codec_.get(), frame_.get());
        if (received >= 0) {
            if (!AudioFileInput::isPlausible(frame_->sample_rate, frame_->ch_layout.nb_channels) ||
                frame_->format < 0) {
                failReading(file_, "implausible audio of " + std::to_string(frame_->sample_rate) +
                                       " Hz with " + std::to_string(frame_->ch_layout.nb_channels) +
                                       " channels part-way");
            }
            consumed_ = samplesBeforeSeekTarget();
            continue;
        }
        if (received == AVERROR_EOF) {
            drain(chunk);
            done_ = true;
            return !chunk.empty();
        }
        if (received == AVERROR_INVALIDDATA && ++invalidFrames_ <= kMaxInvalidFrames) {
            // One damaged frame (a file cut inside its last one) is left out, as a damaged
            // packet is below; the frames around it still decode.
            continue;
        }
        if (received != ffmpeg::kAgain) {
            failReading(file_, "decoding failed", received);
        }
        if (inputEnded_) {
            // The decoder was flushed and still wants input: nothing more will come.
            drain(chunk);
            done_ = true;
            return !chunk.empty();
        }
        const int code = av_read_frame(input_.format(), packet_.get());
        if (code == AVERROR_EOF) {
            inputEnded_ = true;
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        if (code < 0) {
            failReading(file_, "reading failed", code);
        }
        if (packet_->stream_index == input_.streamIndex()) {
            const int sent = avcodec_send_packet(codec_.get(), packet_.get());
            if (sent < 0 && sent != ffmpeg::kAgain && sent != AVERROR_INVALIDDATA) {
                av_packet_unref(packet_.get());
                failReading(file_, "decoding failed", sent);
            }
        }
        av_packet_unref(packet_.get());
    }
    return false;
}

} // namespace orlune
