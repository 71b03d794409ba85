#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"

#include "OrluneSpeech/Files/AudioFileInput.hpp"
#include "OrluneSpeech/Files/AudioFileReadError.hpp"

#include <cmath>

namespace orlune {

Task<Duration> AudioFileDurationReader::duration(std::filesystem::path file) {
    co_return read(file);
}

Duration AudioFileDurationReader::read(const std::filesystem::path& file) {
    double seconds = 0;
    try {
        // The same opening as the decoder's: a pipe, a playlist or an implausible rate lasts 0.
        const AudioFileInput input(file);
        seconds = input.statedSeconds();
    } catch (const AudioFileReadError&) {
        return Duration();
    }
    if (!std::isfinite(seconds) || seconds <= 0) {
        return Duration();
    }
    return Duration::fromSeconds(seconds);
}

} // namespace orlune
