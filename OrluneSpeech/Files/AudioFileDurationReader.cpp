#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"

#include "Core/Async/CompletionSource.hpp"
#include "OrluneSpeech/Files/AudioFileDecoder.hpp"
#include "OrluneSpeech/Files/AudioFileInput.hpp"
#include "OrluneSpeech/Files/AudioFileReadError.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace orlune {

namespace {

// The seconds of 16 kHz samples that decode before the file ends or stops decoding.
double decodedSeconds(const std::filesystem::path& file, const std::atomic<bool>& stop) {
    std::int64_t samples = 0;
    try {
        AudioFileDecoder decoder(file);
        std::vector<std::int16_t> chunk;
        while (!stop.load(std::memory_order_relaxed) && decoder.read(chunk)) {
            samples += static_cast<std::int64_t>(chunk.size());
        }
    } catch (const AudioFileReadError&) {
        // A file cut off inside a frame stops decoding there: what came before is what plays.
    }
    return static_cast<double>(samples) / AudioFileDecoder::kSampleRate;
}

} // namespace

Task<Duration> AudioFileDurationReader::duration(std::filesystem::path file) {
    return playable(measureOnThread(std::move(file)));
}

Task<AudioFileLength> AudioFileDurationReader::length(std::filesystem::path file) {
    return measureOnThread(std::move(file));
}

Task<Duration> AudioFileDurationReader::playable(Task<AudioFileLength> length) {
    const AudioFileLength measured = co_await std::move(length);
    co_return measured.playable;
}

Task<AudioFileLength> AudioFileDurationReader::measureOnThread(std::filesystem::path file) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    CompletionSource<AudioFileLength> source;
    source.onCancel([stop] { *stop = true; });
    // The thread owns what it touches, so a cancelled caller may leave before it ends.
    std::thread([file, stop, source] { source.resolve(measure(file, *stop)); }).detach();
    co_return co_await source.completion();
}

Duration AudioFileDurationReader::read(const std::filesystem::path& file) {
    const std::atomic<bool> never{false};
    return measure(file, never).playable;
}

AudioFileLength AudioFileDurationReader::measure(const std::filesystem::path& file,
                                                 const std::atomic<bool>& stop) {
    double stated = 0;
    double held = 0;
    bool estimated = false;
    try {
        // The same opening as the decoder's: a pipe, a playlist or an implausible rate lasts 0.
        AudioFileInput input(file);
        stated = input.statedSeconds();
        estimated = input.statesAnEstimate();
        if (std::isfinite(stated) && stated > 0 && !estimated) {
            held = input.heldSeconds(stop);
        }
    } catch (const AudioFileReadError&) {
        return AudioFileLength();
    }
    if (stop.load() || !std::isfinite(stated) || stated <= 0) {
        return AudioFileLength();
    }
    if (estimated || held + kEarlyEndSeconds >= stated) {
        return AudioFileLength(Duration::fromSeconds(stated));
    }
    // The header promises more than the file holds: it plays for what decodes.
    const double decoded = decodedSeconds(file, stop);
    if (stop.load()) {
        return AudioFileLength();
    }
    return AudioFileLength(Duration::fromSeconds(decoded), Duration::fromSeconds(stated));
}

} // namespace orlune
