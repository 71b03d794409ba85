#include "OrluneSpeech/Online/OnlineWaveEncoder.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Files/AudioFileDecoder.hpp"
#include "OrluneSpeech/Online/DetachedWork.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace orlune {

namespace {

using Error = OnlineTranscriptionError;

void put32(OnlineWaveEncoder::Header& h, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

void put16(OnlineWaveEncoder::Header& h, std::size_t at, std::uint16_t v) {
    h[at] = static_cast<std::uint8_t>(v);
    h[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void putText(OnlineWaveEncoder::Header& h, std::size_t at, const char* text) {
    std::memcpy(h.data() + at, text, std::strlen(text));
}

std::int64_t byteBudget(double maximumDuration) {
    const double budget = maximumDuration * static_cast<double>(OnlineWaveEncoder::kBytesPerSecond);
    if (!(budget > 0)) {
        return 0;
    }
    if (budget >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(budget);
}

} // namespace

OnlineWaveEncoder::Header OnlineWaveEncoder::header(std::uint32_t dataSize) {
    Header h{};
    putText(h, 0, "RIFF");
    put32(h, 4, dataSize + 36);
    putText(h, 8, "WAVEfmt ");
    put32(h, 16, 16);
    put16(h, 20, 1);
    put16(h, 22, 1);
    put32(h, 24, static_cast<std::uint32_t>(kSampleRate));
    put32(h, 28, static_cast<std::uint32_t>(kBytesPerSecond));
    put16(h, 32, 2);
    put16(h, 34, 16);
    putText(h, 36, "data");
    put32(h, 40, dataSize);
    return h;
}

void OnlineWaveEncoder::encodePCM(const std::filesystem::path& file, double maximumDuration,
                                  const Consumer& consume, const std::stop_token& stop) {
    static_assert(std::endian::native == std::endian::little,
                  "the decoder's samples are handed on as little-endian bytes");
    try {
        AudioFileDecoder decoder(file);
        throwIfStopped(stop);
        const std::int64_t budget = byteBudget(maximumDuration);
        std::int64_t total = 0;
        std::vector<std::int16_t> chunk;
        while (decoder.read(chunk)) {
            const auto count = static_cast<std::int64_t>(chunk.size() * sizeof(std::int16_t));
            if (count > budget - total) {
                throw Error(Error::Kind::audioTooLong);
            }
            total += count;
            consume(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()),
                              static_cast<std::size_t>(count)));
            throwIfStopped(stop);
        }
        if (total == 0) {
            throw Error(Error::Kind::unreadableAudio);
        }
    } catch (const Cancelled&) {
        throw;
    } catch (const Error&) {
        throw;
    } catch (...) {
        throw Error(Error::Kind::unreadableAudio);
    }
}

void OnlineWaveEncoder::append(std::span<const std::uint8_t> piece,
                               std::vector<std::uint8_t>& accumulator, std::int64_t maximumBytes) {
    const auto total = static_cast<std::int64_t>(accumulator.size() + piece.size() + kHeaderBytes);
    if (total > maximumBytes) {
        throw Error(Error::Kind::audioTooLarge);
    }
    accumulator.insert(accumulator.end(), piece.begin(), piece.end());
}

} // namespace orlune
