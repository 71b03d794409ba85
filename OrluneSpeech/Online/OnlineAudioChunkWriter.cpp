#include "OrluneSpeech/Online/OnlineAudioChunkWriter.hpp"

#include "Core/Paths/PrivateDirectory.hpp"
#include "OrluneSpeech/Online/DetachedWork.hpp"
#include "OrluneSpeech/Online/OnlineWaveEncoder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace orlune {

namespace {

constexpr auto kHeader = static_cast<std::int64_t>(OnlineWaveEncoder::kHeaderBytes);

std::int64_t partLimit(const OnlineTranscriptionCapabilities& capabilities) {
    std::int64_t bySize = capabilities.maximumRequestAudioBytes - kHeader;
    bySize -= bySize % 2;
    const double seconds = capabilities.maximumRequestDurationSeconds *
                           static_cast<double>(OnlineWaveEncoder::kBytesPerSecond);
    const std::int64_t byDuration =
        seconds >= static_cast<double>(std::numeric_limits<std::int64_t>::max())
            ? std::numeric_limits<std::int64_t>::max()
            : static_cast<std::int64_t>(seconds);
    return std::max<std::int64_t>(std::min(bySize, byDuration), 0);
}

std::int64_t windowEnergy(const std::uint8_t* window) {
    std::int64_t sum = 0;
    for (std::int64_t i = 0; i < OnlineAudioChunkWriter::kWindowBytes; i += 2) {
        const auto sample = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(window[i]) | static_cast<std::uint16_t>(window[i + 1] << 8));
        sum += std::abs(static_cast<std::int32_t>(sample));
    }
    return sum;
}

} // namespace

OnlineAudioChunkWriter::OnlineAudioChunkWriter(std::filesystem::path directory,
                                               const OnlineTranscriptionCapabilities& capabilities,
                                               std::stop_token stop)
    : directory_(std::move(directory))
    , maximumPCMBytes_(partLimit(capabilities))
    , stop_(std::move(stop))
    , buffer_(OnlineWaveEncoder::kHeaderBytes) {
    // Room for one part at once: growing it step by step would hold the old and the new
    // buffer together. Pages are only touched as the audio arrives.
    buffer_.reserve(static_cast<std::size_t>(kHeader + maximumPCMBytes_ + 1));
}

std::span<const std::uint8_t> OnlineAudioChunkWriter::pending() const {
    return std::span(buffer_).subspan(OnlineWaveEncoder::kHeaderBytes);
}

std::int64_t OnlineAudioChunkWriter::pendingBytes() const {
    return static_cast<std::int64_t>(pending().size());
}

void OnlineAudioChunkWriter::append(std::span<const std::uint8_t> pcm) {
    // Taken a slice at a time so that no more than one part and one byte is ever pending: the
    // cut only looks at the part's own bytes, so the parts are those of taking it all at once.
    while (!pcm.empty()) {
        const auto room = static_cast<std::size_t>(maximumPCMBytes_ + 1 - pendingBytes());
        const std::size_t take = std::min(room, pcm.size());
        buffer_.insert(buffer_.end(), pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(take));
        pcm = pcm.subspan(take);
        while (pendingBytes() > maximumPCMBytes_) {
            throwIfStopped(stop_);
            writePart(splitOffset(maximumPCMBytes_));
        }
    }
}

void OnlineAudioChunkWriter::finish() {
    throwIfStopped(stop_);
    if (pendingBytes() > 0) {
        writePart(pendingBytes());
    }
}

std::int64_t OnlineAudioChunkWriter::splitOffset(std::int64_t limit) const {
    limit = std::clamp<std::int64_t>(limit, 0, pendingBytes());
    if (limit < kWindowBytes) {
        return limit;
    }
    const std::int64_t searchStart = limit >= kSearchBytes ? limit - kSearchBytes : 0;
    const std::uint8_t* pcm = pending().data();
    std::int64_t bestStart = -1;
    std::int64_t bestEnergy = std::numeric_limits<std::int64_t>::max();
    // Latest to earliest, ties replacing: among equally quiet windows the earliest wins.
    for (std::int64_t start = limit - kWindowBytes; start >= searchStart; start -= kWindowBytes) {
        const std::int64_t energy = windowEnergy(pcm + start);
        if (energy <= bestEnergy) {
            bestEnergy = energy;
            bestStart = start;
        }
    }
    if (bestStart >= 0 && bestEnergy < kQuietEnergy) {
        return bestStart + kWindowBytes / 2;
    }
    return limit;
}

void OnlineAudioChunkWriter::writePart(std::int64_t cut) {
    const OnlineWaveEncoder::Header header =
        OnlineWaveEncoder::header(static_cast<std::uint32_t>(cut));
    std::copy(header.begin(), header.end(), buffer_.begin());
    const std::filesystem::path part = directory_ / (std::to_string(files_.size()) + ".wav");
    std::error_code error;
    const std::string_view bytes(reinterpret_cast<const char*>(buffer_.data()),
                                 static_cast<std::size_t>(kHeader + cut));
    if (!writeFileAtomically(part, bytes, error)) {
        throw std::system_error(error, "cannot write " + part.filename().string());
    }
    files_.push_back(part);
    buffer_.erase(buffer_.begin() + kHeader, buffer_.begin() + kHeader + cut);
}

} // namespace orlune
