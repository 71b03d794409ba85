#include "OrluneSpeech/Audio/AacFileWriter.hpp"

#include "Core/Paths/PrivateDirectory.hpp"
#include "OrluneSpeech/Audio/AudioFileError.hpp"
#include "OrluneSpeech/Audio/DescriptorIo.hpp"
#include "OrluneSpeech/Audio/FfmpegLog.hpp"
#include "OrluneSpeech/Audio/Mpeg4Remux.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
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

// About a second of audio per fragment.
constexpr const char* kFragmentMicroseconds = "1000000";

bool isMpeg4(const AVOutputFormat& container) {
    const std::string_view name = container.name;
    return name == "mp4" || name == "ipod" || name == "mov";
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
    // so the final rename stays on one file system. Everything after works on the descriptors of
    // that folder and that file, never on a name: a link or file swapped in for the temporary
    // name cannot redirect the audio, and is never renamed into place.
    const std::filesystem::path folder =
        destination_.parent_path().empty() ? "." : destination_.parent_path();
    folder_ = FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::error_code error;
    std::optional<TemporaryFile> temporary;
    if (folder_.valid()) {
        temporary = createTemporaryFile(folder_.get(), destination_.filename().string(), error);
    } else {
        error = std::error_code(errno, std::generic_category());
    }
    if (!temporary) {
        throw AudioFileError("cannot create " + destination_.string() + ": " + error.message());
    }
    file_ = std::move(temporary->file);
    temporaryName_ = std::move(temporary->name);

    try {
        ffmpeg::quietLibraryLog();
        AVFormatContext* rawFormat = nullptr;
        // The muxer checks the name's extension (nothing is opened by it: the output is our
        // own descriptor); without one it warns on every take.
        check(avformat_alloc_output_context2(&rawFormat, container, nullptr,
                                             destination_.filename().c_str()),
              "cannot make the container");
        format_.reset(rawFormat);
        io_ = ffmpeg::descriptorWriter(file_.get());
        if (!io_) {
            throw AudioFileError("out of memory for the AAC encoder");
        }
        format_->pb = io_.get();
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;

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

        // An MPEG-4 take is written in fragments of about a second, each on disk once it is
        // complete, so a take whose process dies keeps all but its last second; the index a
        // plain MPEG-4 file holds only at its end would be lost with the whole take.
        AVDictionary* options = nullptr;
        if (isMpeg4(*container)) {
            av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
            av_dict_set(&options, "frag_duration", kFragmentMicroseconds, 0);
        }
        const int header = avformat_write_header(format_.get(), &options);
        av_dict_free(&options);
        check(header, "cannot write the file header");
        pushToFile();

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
    io_.reset();
    // Only our own file is removed: whatever was swapped in under its name is left alone.
    if (file_.valid() && isSameFile(folder_.get(), temporaryName_, file_.get())) {
        ::unlinkat(folder_.get(), temporaryName_.c_str(), 0);
    }
    file_ = FileDescriptor();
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
        pushToFile();
    }
}

std::optional<TemporaryFile> AacFileWriter::plainCopy() const {
    const std::string name = destination_.filename().string();
    const FileDescriptor fragmented(
        ::openat(folder_.get(), temporaryName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::error_code error;
    std::optional<TemporaryFile> plain = createTemporaryFile(folder_.get(), name, error);
    if (!fragmented.valid() || !plain ||
        !isSameFile(folder_.get(), temporaryName_, fragmented.get())) {
        if (plain) {
            ::unlinkat(folder_.get(), plain->name.c_str(), 0);
        }
        return std::nullopt;
    }
    try {
        if (Mpeg4Remux::copy(fragmented.get(), plain->file.get(), name, codec_->initial_padding) >
            0) {
            return plain;
        }
    } catch (const AudioFileError&) {
        // The fragmented file is kept.
    }
    ::unlinkat(folder_.get(), plain->name.c_str(), 0);
    return std::nullopt;
}

void AacFileWriter::pushToFile() {
    // A finished fragment waits in the writer's buffer until it is flushed: on disk it
    // survives the process.
    avio_flush(io_.get());
    check(io_->error, "cannot write " + destination_.string());
}

void AacFileWriter::close() {
    if (closed_) {
        throw AudioFileError("the file is already closed");
    }
    try {
        encodeAvailable(true);
        sendFrame(nullptr);
        check(av_write_trailer(format_.get()), "cannot complete " + destination_.string());
        avio_flush(io_.get());
        check(io_->error, "cannot complete " + destination_.string());
        format_.reset();
        io_.reset();
        // The name must still be our file; in a private folder nobody else can change that
        // between this check and the rename.
        if (!isSameFile(folder_.get(), temporaryName_, file_.get())) {
            throw AudioFileError("cannot move the recording into place: its temporary file was "
                                 "replaced");
        }
        const std::string name = destination_.filename().string();
        // The take is kept as a plain file with its whole index; should that fail, the
        // fragmented file, which plays as well, is kept instead.
        std::optional<TemporaryFile> plain = plainCopy();
        TemporaryFile kept =
            plain ? std::move(*plain) : TemporaryFile{std::move(file_), temporaryName_};
        if (::fsync(kept.file.get()) != 0) {
            throw AudioFileError("cannot sync " + destination_.string() + ": " +
                                 std::strerror(errno));
        }
        if (::renameat(folder_.get(), kept.name.c_str(), folder_.get(), name.c_str()) != 0) {
            const std::string why = std::strerror(errno);
            ::unlinkat(folder_.get(), kept.name.c_str(), 0);
            throw AudioFileError("cannot move the recording into place: " + why);
        }
        if (plain) {
            ::unlinkat(folder_.get(), temporaryName_.c_str(), 0);
        }
        file_ = FileDescriptor();
        ::fsync(folder_.get());
        closed_ = true;
    } catch (...) {
        abandon();
        throw;
    }
}

} // namespace orlune
