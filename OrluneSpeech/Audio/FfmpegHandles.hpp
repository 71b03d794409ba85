#pragma once

#include "Core/Base/CHandle.hpp"

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

namespace orlune::ffmpeg {

// A reader or writer made with avio_alloc_context over callbacks of ours, with its buffer.
inline void freeCustomIo(AVIOContext* p) {
    av_freep(&p->buffer);
    avio_context_free(&p);
}

// An output context together with the file it opened (if any); a writer of our own
// (AVFMT_FLAG_CUSTOM_IO) stays with its owner.
inline void freeOutputContext(AVFormatContext* p) {
    if (p->pb != nullptr && (p->oformat->flags & AVFMT_NOFILE) == 0 &&
        (p->flags & AVFMT_FLAG_CUSTOM_IO) == 0) {
        avio_closep(&p->pb);
    }
    avformat_free_context(p);
}

// Owning handles for the FFmpeg objects the audio code uses; each frees with FFmpeg's own call.
using SwrHandle = CHandle<SwrContext, swr_free>;
using CodecContextHandle = CHandle<AVCodecContext, avcodec_free_context>;
using FrameHandle = CHandle<AVFrame, av_frame_free>;
using PacketHandle = CHandle<AVPacket, av_packet_free>;
using AudioFifoHandle = CHandle<AVAudioFifo, av_audio_fifo_free>;
using CustomIoHandle = CHandle<AVIOContext, freeCustomIo>;
using OutputContextHandle = CHandle<AVFormatContext, freeOutputContext>;
// An input context opened with avformat_open_input.
using InputContextHandle = CHandle<AVFormatContext, avformat_close_input>;

// FFmpeg's text for an error code.
inline std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// AVERROR(EAGAIN) without the macro's old-style cast.
inline constexpr int kAgain = -EAGAIN;

} // namespace orlune::ffmpeg
