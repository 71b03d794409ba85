#include "OrluneSpeech/Files/AudioFileInput.hpp"

#include "OrluneSpeech/Audio/DescriptorIo.hpp"
#include "OrluneSpeech/Audio/FfmpegLog.hpp"
#include "OrluneSpeech/Files/AudioFileReadError.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
}

namespace orlune {

namespace {

// Every other file a container might name (a playlist's segments, a manifest's media, a
// reference in a movie) is refused: only the one descriptor is read.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// FFmpeg sizes some buffers by what a file states before reading them: a WAV file of 105
// bytes whose INFO list names a tag of 1.8 GB made it allocate and clear that much. FFmpeg's
// own cap (2 GB) is lowered, once for the process, to what the index of many hours of audio
// needs at most.
constexpr std::size_t kMaximumFfmpegBlock = std::size_t{128} << 20;

void capFfmpegBlocks() {
    static std::once_flag once;
    std::call_once(once, [] { av_max_alloc(kMaximumFfmpegBlock); });
}

} // namespace

void failReading(const std::filesystem::path& file, const std::string& what, int code,
                 AudioFileReadError::Reason reason) {
    throw AudioFileReadError("cannot read " + file.filename().string() + ": " + what +
                                 (code < 0 ? " (" + ffmpeg::errorText(code) + ")" : ""),
                             reason);
}

bool AudioFileInput::isPlausible(int sampleRate, int channels) {
    return sampleRate >= kMinimumSampleRate && sampleRate <= kMaximumSampleRate && channels > 0 &&
           channels <= kMaximumChannels;
}

AudioFileInput::AudioFileInput(const std::filesystem::path& file) {
    capFfmpegBlocks();
    ffmpeg::quietLibraryLog();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway. A
    // symbolic link the user picked is followed: what counts is what the descriptor refers to.
    file_ = FileDescriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file_.valid()) {
        failReading(file, std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(file_.get(), &info) != 0) {
        failReading(file, std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        failReading(file, "not a regular file");
    }

    io_ = ffmpeg::descriptorReader(file_.get());
    if (!io_) {
        failReading(file, "out of memory", AVERROR(ENOMEM));
    }

    const AVInputFormat* container = nullptr;
    int code = av_probe_input_buffer2(io_.get(), &container, file.c_str(), nullptr, 0, 0);
    if (code < 0 || container == nullptr) {
        failReading(file, "not an audio file FFmpeg can open", code);
    }
    if (av_match_list(container->name, kFormats, ',') <= 0) {
        failReading(file, "not a supported audio format (" + std::string(container->name) + ")");
    }

    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) {
        failReading(file, "out of memory", AVERROR(ENOMEM));
    }
    raw->pb = io_.get();
    raw->io_open = &refuseNestedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // On failure FFmpeg frees the context (not our reader).
    code = avformat_open_input(&raw, file.c_str(), container, &options);
    av_dict_free(&options);
    if (code < 0) {
        failReading(file, "not an audio file FFmpeg can open", code);
    }
    format_.reset(raw);

    code = avformat_find_stream_info(format_.get(), nullptr);
    if (code < 0) {
        failReading(file, "no stream information", code);
    }
    stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder_, 0);
    if (stream_ < 0 || decoder_ == nullptr) {
        failReading(file, "no audio stream", stream_ < 0 ? stream_ : 0,
                    AudioFileReadError::Reason::noAudioStream);
    }
    const AVCodecParameters& parameters = *stream().codecpar;
    if (!isPlausible(parameters.sample_rate, parameters.ch_layout.nb_channels)) {
        failReading(file, "implausible audio of " + std::to_string(parameters.sample_rate) +
                              " Hz with " + std::to_string(parameters.ch_layout.nb_channels) +
                              " channels");
    }
}

bool AudioFileInput::statesAnEstimate() const {
    return format_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
}

double AudioFileInput::heldSeconds(const std::atomic<bool>& stop) {
    const AVStream& audio = stream();
    const ffmpeg::PacketHandle packet(av_packet_alloc());
    if (!packet) {
        return 0;
    }
    std::int64_t end = AV_NOPTS_VALUE;
    while (!stop.load(std::memory_order_relaxed) && av_read_frame(format(), packet.get()) >= 0) {
        if (packet->stream_index == stream_ && packet->pts != AV_NOPTS_VALUE) {
            const std::int64_t last = packet->pts + std::max<std::int64_t>(packet->duration, 0);
            end = end == AV_NOPTS_VALUE ? last : std::max(end, last);
        }
        av_packet_unref(packet.get());
    }
    if (end == AV_NOPTS_VALUE) {
        return 0;
    }
    const std::int64_t start = audio.start_time != AV_NOPTS_VALUE ? audio.start_time : 0;
    return std::max(0.0, static_cast<double>(end - start) * av_q2d(audio.time_base));
}

double AudioFileInput::statedSeconds() const {
    const AVStream& audio = stream();
    if (audio.duration != AV_NOPTS_VALUE && audio.duration > 0) {
        return static_cast<double>(audio.duration) * av_q2d(audio.time_base);
    }
    if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
        return static_cast<double>(format_->duration) / AV_TIME_BASE;
    }
    return 0;
}

} // namespace orlune
