#include "tests/Support/Audio/AudioFileProbe.hpp"

#include "OrluneSpeech/Audio/FfmpegHandles.hpp"

#include <cmath>

namespace orlune::testsupport {

std::optional<AudioFileProbe> AudioFileProbe::read(const std::filesystem::path& file) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, file.c_str(), nullptr, nullptr) < 0) {
        return std::nullopt;
    }
    ffmpeg::InputContextHandle input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return std::nullopt;
    }
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || decoder == nullptr) {
        return std::nullopt;
    }
    ffmpeg::CodecContextHandle codec(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(codec.get(), input->streams[index]->codecpar);
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return std::nullopt;
    }
    AudioFileProbe probe;
    probe.codec = decoder->name;
    probe.sampleRate = codec->sample_rate;
    probe.channels = codec->ch_layout.nb_channels;
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0) {
        probe.containerSeconds = static_cast<double>(input->duration) / AV_TIME_BASE;
    }

    ffmpeg::PacketHandle packet(av_packet_alloc());
    ffmpeg::FrameHandle frame(av_frame_alloc());
    std::int64_t samples = 0;
    double sumSquares = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
            samples += frame->nb_samples;
            if (frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_FLT) {
                const auto* data = reinterpret_cast<const float*>(frame->data[0]);
                const int stride = frame->format == AV_SAMPLE_FMT_FLT ? probe.channels : 1;
                for (int i = 0; i < frame->nb_samples; ++i) {
                    sumSquares += static_cast<double>(data[i * stride]) * data[i * stride];
                }
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(codec.get(), packet.get());
            drain();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(codec.get(), nullptr);
    drain();
    if (probe.sampleRate > 0) {
        probe.decodedSeconds = static_cast<double>(samples) / probe.sampleRate;
    }
    probe.rms = samples > 0 ? std::sqrt(sumSquares / static_cast<double>(samples)) : 0;
    return probe;
}

} // namespace orlune::testsupport
