#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"

#include "OrluneSpeech/Audio/FfmpegHandles.hpp"

#include <cmath>

namespace orlune {

Task<Duration> AudioFileDurationReader::duration(std::filesystem::path file) {
    co_return read(file);
}

Duration AudioFileDurationReader::read(const std::filesystem::path& file) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, file.c_str(), nullptr, nullptr) < 0) {
        return Duration();
    }
    const ffmpeg::InputContextHandle format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        return Duration();
    }
    // A text or image file may open as some other stream; only audio has a playing length here.
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        return Duration();
    }
    const AVStream* stream = format->streams[index];
    double seconds = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    if (!std::isfinite(seconds) || seconds <= 0) {
        return Duration();
    }
    return Duration::fromSeconds(seconds);
}

} // namespace orlune
