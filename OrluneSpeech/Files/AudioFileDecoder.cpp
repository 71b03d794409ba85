#include "OrluneSpeech/Files/AudioFileDecoder.hpp"

#include "OrluneSpeech/Files/AudioFileReadError.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace orlune {

namespace {

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what, int code) {
    throw AudioFileReadError("cannot read " + file.filename().string() + ": " + what +
                             (code < 0 ? " (" + ffmpeg::errorText(code) + ")" : ""));
}

} // namespace

AudioFileDecoder::AudioFileDecoder(const std::filesystem::path& file)
    : file_(file) {
    AVFormatContext* raw = nullptr;
    int code = avformat_open_input(&raw, file.c_str(), nullptr, nullptr);
    if (code < 0) {
        fail(file, "not an audio file FFmpeg can open", code);
    }
    format_.reset(raw);
    code = avformat_find_stream_info(format_.get(), nullptr);
    if (code < 0) {
        fail(file, "no stream information", code);
    }
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream_ < 0 || decoder == nullptr) {
        fail(file, "no audio stream", stream_ < 0 ? stream_ : 0);
    }
    const AVStream* stream = format_->streams[stream_];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        statedSeconds_ = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
        statedSeconds_ = static_cast<double>(format_->duration) / AV_TIME_BASE;
    }

    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_) {
        fail(file, "out of memory", AVERROR(ENOMEM));
    }
    code = avcodec_parameters_to_context(codec_.get(), stream->codecpar);
    if (code >= 0) {
        code = avcodec_open2(codec_.get(), decoder, nullptr);
    }
    if (code < 0) {
        fail(file, "the decoder cannot start", code);
    }
    if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        // Some raw formats leave the layout open; take the usual one for the channel count.
        const int channels = codec_->ch_layout.nb_channels;
        av_channel_layout_uninit(&codec_->ch_layout);
        av_channel_layout_default(&codec_->ch_layout, channels > 0 ? channels : 1);
    }

    AVChannelLayout mono{};
    av_channel_layout_default(&mono, 1);
    SwrContext* swr = nullptr;
    code = swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, kSampleRate, &codec_->ch_layout,
                               codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
    swr_.reset(swr);
    if (code >= 0) {
        code = swr_init(swr_.get());
    }
    if (code < 0) {
        fail(file, "cannot convert its samples", code);
    }
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) {
        fail(file, "out of memory", AVERROR(ENOMEM));
    }
}

void AudioFileDecoder::convert(const AVFrame* frame, std::vector<std::int16_t>& chunk) {
    const int capacity = swr_get_out_samples(swr_.get(), frame->nb_samples);
    if (capacity <= 0) {
        return;
    }
    const std::size_t start = chunk.size();
    chunk.resize(start + static_cast<std::size_t>(capacity));
    auto* out = reinterpret_cast<std::uint8_t*>(chunk.data() + start);
    const int made =
        swr_convert(swr_.get(), &out, capacity,
                    const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (made < 0) {
        fail(file_, "sample conversion failed", made);
    }
    chunk.resize(start + static_cast<std::size_t>(made));
}

void AudioFileDecoder::drain(std::vector<std::int16_t>& chunk) {
    // The resampler keeps a few samples of delay; flush them at the very end.
    const int capacity = swr_get_out_samples(swr_.get(), 0);
    if (capacity <= 0) {
        return;
    }
    const std::size_t start = chunk.size();
    chunk.resize(start + static_cast<std::size_t>(capacity));
    auto* out = reinterpret_cast<std::uint8_t*>(chunk.data() + start);
    const int made = swr_convert(swr_.get(), &out, capacity, nullptr, 0);
    chunk.resize(start + static_cast<std::size_t>(made > 0 ? made : 0));
}

bool AudioFileDecoder::read(std::vector<std::int16_t>& chunk) {
    chunk.clear();
    while (!done_) {
        const int received = avcodec_receive_frame(codec_.get(), frame_.get());
        if (received >= 0) {
            convert(frame_.get(), chunk);
            av_frame_unref(frame_.get());
            if (!chunk.empty()) {
                return true;
            }
            continue;
        }
        if (received == AVERROR_EOF) {
            drain(chunk);
            done_ = true;
            return !chunk.empty();
        }
        if (received != ffmpeg::kAgain) {
            fail(file_, "decoding failed", received);
        }
        if (inputEnded_) {
            // The decoder was flushed and still wants input: nothing more will come.
            drain(chunk);
            done_ = true;
            return !chunk.empty();
        }
        const int code = av_read_frame(format_.get(), packet_.get());
        if (code == AVERROR_EOF) {
            inputEnded_ = true;
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        if (code < 0) {
            fail(file_, "reading failed", code);
        }
        if (packet_->stream_index == stream_) {
            const int sent = avcodec_send_packet(codec_.get(), packet_.get());
            if (sent < 0 && sent != ffmpeg::kAgain && sent != AVERROR_INVALIDDATA) {
                av_packet_unref(packet_.get());
                fail(file_, "decoding failed", sent);
            }
        }
        av_packet_unref(packet_.get());
    }
    return false;
}

} // namespace orlune
