#include "OrluneSpeech/Audio/Mpeg4Remux.hpp"

#include "OrluneSpeech/Audio/AudioFileError.hpp"
#include "OrluneSpeech/Audio/DescriptorIo.hpp"
#include "OrluneSpeech/Audio/FfmpegHandles.hpp"
#include "OrluneSpeech/Audio/FfmpegLog.hpp"

#include <algorithm>

namespace orlune {

namespace {

void check(int code, const std::string& operation) {
    if (code < 0) {
        throw AudioFileError(operation + ": " + ffmpeg::errorText(code));
    }
}

// A nested file (a reference in the container) is never opened.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

} // namespace

double Mpeg4Remux::copy(int input, int output, const std::string& name,
                        std::int64_t primingSamples) {
    ffmpeg::quietLibraryLog();
    const ffmpeg::CustomIoHandle reader = ffmpeg::descriptorReader(input);
    const ffmpeg::CustomIoHandle writer = ffmpeg::descriptorWriter(output);
    if (!reader || !writer) {
        throw AudioFileError("out of memory for the recording");
    }
    const AVInputFormat* mp4 = av_find_input_format("mov,mp4,m4a,3gp,3g2,mj2");
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr || mp4 == nullptr) {
        avformat_free_context(raw);
        throw AudioFileError("out of memory for the recording");
    }
    raw->pb = reader.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->io_open = &refuseNestedOpen;
    check(avformat_open_input(&raw, name.c_str(), mp4, nullptr), "cannot read the recording");
    const ffmpeg::InputContextHandle in(raw);
    check(avformat_find_stream_info(in.get(), nullptr), "cannot read the recording");
    const int audio = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    check(audio, "no audio in the recording");
    const AVStream& source = *in->streams[audio];

    const AVOutputFormat* container = av_guess_format(nullptr, name.c_str(), nullptr);
    AVFormatContext* rawOut = nullptr;
    check(avformat_alloc_output_context2(&rawOut, container, nullptr, name.c_str()),
          "cannot make the recording's container");
    const ffmpeg::OutputContextHandle out(rawOut);
    out->pb = writer.get();
    out->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream* target = avformat_new_stream(out.get(), nullptr);
    if (target == nullptr) {
        throw AudioFileError("cannot add the audio track");
    }
    check(avcodec_parameters_copy(target->codecpar, source.codecpar),
          "cannot describe the audio track");
    target->codecpar->codec_tag = 0;
    target->time_base = source.time_base;

    const ffmpeg::PacketHandle packet(av_packet_alloc());
    if (!packet) {
        throw AudioFileError("out of memory for the recording");
    }
    // Timestamps before 0 are the encoder's start-up samples: the muxer marks them (an edit
    // list) so that nothing plays them.
    const std::int64_t priming =
        av_rescale_q(std::max<std::int64_t>(primingSamples, 0),
                     AVRational{1, std::max(source.codecpar->sample_rate, 1)}, source.time_base);
    bool started = false;
    std::int64_t end = 0;
    while (av_read_frame(in.get(), packet.get()) >= 0) {
        const bool whole = (packet->flags & AV_PKT_FLAG_CORRUPT) == 0;
        if (packet->stream_index != audio || !whole) {
            av_packet_unref(packet.get());
            continue;
        }
        if (!started) {
            // The header is written once there is a packet: a file of none stays empty.
            check(avformat_write_header(out.get(), nullptr), "cannot write the file header");
            started = true;
        }
        end = std::max(end, packet->pts + packet->duration);
        packet->pts -= priming;
        packet->dts -= priming;
        av_packet_rescale_ts(packet.get(), source.time_base, target->time_base);
        packet->stream_index = target->index;
        packet->pos = -1;
        const int written = av_interleaved_write_frame(out.get(), packet.get());
        av_packet_unref(packet.get());
        check(written, "cannot write the recording");
    }
    if (!started) {
        return 0;
    }
    check(av_write_trailer(out.get()), "cannot complete the recording");
    avio_flush(writer.get());
    check(writer->error, "cannot complete the recording");
    return std::max<double>(0, static_cast<double>(end - priming) * av_q2d(source.time_base));
}

} // namespace orlune
