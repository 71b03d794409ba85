#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

namespace orlune::ffmpeg {

// Owning handles for the FFmpeg objects the audio code uses; each frees with FFmpeg's own call.
struct SwrFree {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct CodecContextFree {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameFree {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct AudioFifoFree {
    void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
};
// A reader or writer made with avio_alloc_context over callbacks of ours, with its buffer.
struct CustomIoFree {
    void operator()(AVIOContext* p) const {
        av_freep(&p->buffer);
        avio_context_free(&p);
    }
};
// An output context together with the file it opened (if any); a writer of our own
// (AVFMT_FLAG_CUSTOM_IO) stays with its owner.
struct OutputContextFree {
    void operator()(AVFormatContext* p) const {
        if (p->pb != nullptr && (p->oformat->flags & AVFMT_NOFILE) == 0 &&
            (p->flags & AVFMT_FLAG_CUSTOM_IO) == 0) {
            avio_closep(&p->pb);
        }
        avformat_free_context(p);
    }
};
// An input context opened with avformat_open_input.
struct InputContextClose {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};

using SwrHandle = std::unique_ptr<SwrContext, SwrFree>;
using CodecContextHandle = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FrameHandle = std::unique_ptr<AVFrame, FrameFree>;
using PacketHandle = std::unique_ptr<AVPacket, PacketFree>;
using AudioFifoHandle = std::unique_ptr<AVAudioFifo, AudioFifoFree>;
using CustomIoHandle = std::unique_ptr<AVIOContext, CustomIoFree>;
using OutputContextHandle = std::unique_ptr<AVFormatContext, OutputContextFree>;
using InputContextHandle = std::unique_ptr<AVFormatContext, InputContextClose>;

// FFmpeg's text for an error code.
inline std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// AVERROR(EAGAIN) without the macro's old-style cast.
inline constexpr int kAgain = -EAGAIN;

} // namespace orlune::ffmpeg
