#include "OrluneSpeech/Audio/AacFileWriter.hpp"

#include "OrluneSpeech/Audio/AudioFileError.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace orlune {

namespace {

[[noreturn]] void fail(const std::string& operation, int code) {
    throw AudioFileError(operation + ": " + ffmpeg::errorText(code));
}

void check(int code, const std::string& operation) {
    if (code < 0) {
        fail(operation, code);
    }
}

// Syncs a file or folder to disk; false when it cannot be opened or synced.
bool syncPath(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

AacFileWriter::AacFileWriter(std::filesystem::path destination)
    : destination_(std::move(destination)) {
    const AVOutputFormat* container =
        av_guess_format(nullptr, destination_.filename().c_str(), nullptr);
    if (container == nullptr) {
        throw AudioFileError("no container for " + destination_.filename().string());
    }
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (encoder == nullptr) {
        throw AudioFileError("no AAC encoder");
    }
    smallLastFrame_ = (encoder->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;

    // The private temporary file: created exclusively with mode 0600 in the destination's folder
    // so the final rename stays on one file system.
    // The extension stays last, as the muxer expects.
    const std::string extension = destination_.extension().string();
    std::string pattern =
        (destination_.parent_path() / ("." + destination_.stem().string() + ".XXXXXX" + extension))
            .string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemps(name.data(), static_cast<int>(extension.size()), O_CLOEXEC);
    if (fd < 0) {
        throw AudioFileError("cannot create " + destination_.string() + ": " +
                             std::strerror(errno));
    }
    ::close(fd);
    temporary_ = name.data();

    try {
        AVFormatContext* rawFormat = nullptr;
        check(avformat_alloc_output_context2(&rawFormat, container, nullptr, temporary_.c_str()),
              "cannot make the container");
        format_.reset(rawFormat);

        codec_.reset(avcodec_alloc_context3(encoder));
        if (!codec_) {
            throw AudioFileError("cannot make the AAC encoder");
        }
        const AudioFormat pcm = processingFormat();
        codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec_->sample_rate = static_cast<int>(pcm.sampleRate);
        av_channel_layout_default(&codec_->ch_layout, 1);
        codec_->bit_rate = kBitRate;
        codec_->time_base = AVRational{1, codec_->sample_rate};
        if ((container->flags & AVFMT_GLOBALHEADER) != 0) {
            codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        check(avcodec_open2(codec_.get(), encoder, nullptr), "cannot open the AAC encoder");

        stream_ = avformat_new_stream(format_.get(), nullptr);
        if (stream_ == nullptr) {
            throw AudioFileError("cannot add the audio track");
        }
        stream_->time_base = codec_->time_base;
        check(avcodec_parameters_from_context(stream_->codecpar, codec_.get()),
              "cannot describe the audio track");

        check(avio_open(&format_->pb, temporary_.c_str(), AVIO_FLAG_WRITE),
              "cannot open " + destination_.string());
        check(avformat_write_header(format_.get(), nullptr), "cannot write the file header");

        fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, codec_->frame_size * 4));
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!fifo_ || !frame_ || !packet_) {
            throw AudioFileError("out of memory for the AAC encoder");
        }
    } catch (...) {
        abandon();
        throw;
    }
}

AacFileWriter::~AacFileWriter() {
    if (!closed_) {
        abandon();
    }
}

void AacFileWriter::abandon() noexcept {
    closed_ = true;
    format_.reset();
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void AacFileWriter::write(const PCMBuffer& buffer) {
    if (closed_) {
        throw AudioFileError("the file is already closed");
    }
    if (buffer.format() != processingFormat()) {
        throw AudioFileError("audio is not 16 kHz mono float");
    }
    if (buffer.frameLength() == 0) {
        return;
    }
    void* planes[1] = {const_cast<float*>(buffer.floatChannel(0).data())};
    const int frames = static_cast<int>(buffer.frameLength());
    if (av_audio_fifo_write(fifo_.get(), planes, frames) < frames) {
        throw AudioFileError("out of memory for the AAC encoder");
    }
    framesWritten_ += frames;
    encodeAvailable(false);
}

void AacFileWriter::encodeAvailable(bool flushAll) {
    const int frameSize = codec_->frame_size;
    while (av_audio_fifo_size(fifo_.get()) >= frameSize ||
           (flushAll && av_audio_fifo_size(fifo_.get()) > 0)) {
        const int available = av_audio_fifo_size(fifo_.get());
        const int take = std::min(available, frameSize);
        av_frame_unref(frame_.get());
        frame_->format = AV_SAMPLE_FMT_FLTP;
        frame_->sample_rate = codec_->sample_rate;
        check(av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout),
              "cannot describe an audio frame");
        // A short last frame is padded with silence only when the encoder cannot take it.
        frame_->nb_samples = (take < frameSize && !smallLastFrame_) ? frameSize : take;
        check(av_frame_get_buffer(frame_.get(), 0), "cannot allocate an audio frame");
        if (frame_->nb_samples > take) {
            std::memset(frame_->data[0], 0,
                        static_cast<std::size_t>(frame_->nb_samples) * sizeof(float));
        }
        void* planes[1] = {frame_->data[0]};
        if (av_audio_fifo_read(fifo_.get(), planes, take) < take) {
            throw AudioFileError("cannot read queued audio");
        }
        frame_->pts = nextPts_;
        nextPts_ += frame_->nb_samples;
        sendFrame(frame_.get());
    }
}

void AacFileWriter::sendFrame(const AVFrame* frame) {
    check(avcodec_send_frame(codec_.get(), frame), "cannot encode audio");
    while (true) {
        const int received = avcodec_receive_packet(codec_.get(), packet_.get());
        if (received == ffmpeg::kAgain || received == AVERROR_EOF) {
            return;
        }
        check(received, "cannot encode audio");
        av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        const int written = av_interleaved_write_frame(format_.get(), packet_.get());
        av_packet_unref(packet_.get());
        check(written, "cannot write " + destination_.string());
    }
}

void AacFileWriter::close() {
    if (closed_) {
        throw AudioFileError("the file is already closed");
    }
    try {
        encodeAvailable(true);
        sendFrame(nullptr);
        check(av_write_trailer(format_.get()), "cannot complete " + destination_.string());
        check(avio_closep(&format_->pb), "cannot complete " + destination_.string());
        if (!syncPath(temporary_, O_RDONLY)) {
            throw AudioFileError("cannot sync " + destination_.string());
        }
        std::error_code error;
        std::filesystem::rename(temporary_, destination_, error);
        if (error) {
            throw AudioFileError("cannot move the recording into place: " + error.message());
        }
        temporary_.clear();
        syncPath(destination_.parent_path().empty() ? "." : destination_.parent_path(),
                 O_RDONLY | O_DIRECTORY);
        closed_ = true;
        format_.reset();
    } catch (...) {
        abandon();
        throw;
    }
}

} // namespace orlune
