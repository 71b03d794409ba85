#pragma once

#include "Core/Transcription/OnlineTranscriptionCapabilities.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <stop_token>
#include <vector>

namespace orlune {

// Cuts a stream of 16 kHz mono 16-bit PCM into numbered WAV part files ("0.wav", "1.wav", ...)
// that each fit one request of a provider: at most its byte limit less the header, and at
// most its duration limit. A part ends at the quietest 0.2 s in the last 10 s before the limit
// when that stretch is quiet enough, else at the limit. Parts are written 0600 and atomically
// into `directory`, which the caller made private and later removes; the writer never deletes.
// Holds at most one part's PCM. One thread at a time.
class OnlineAudioChunkWriter {
public:
    // How far back from the limit a quiet cut is looked for: 10 s.
    static constexpr std::int64_t kSearchBytes = 320'000;
    // One candidate window: 3,200 samples, 0.2 s.
    static constexpr std::int64_t kWindowBytes = 6'400;
    // A window quieter than this (an average absolute sample below 164) is a place to cut.
    static constexpr std::int64_t kQuietEnergy = 524'800;

    // `stop` stops append and finish with Cancelled.
    OnlineAudioChunkWriter(std::filesystem::path directory,
                           const OnlineTranscriptionCapabilities& capabilities,
                           std::stop_token stop = {});

    // Adds PCM and writes every part that has become full. A part is cut once more than
    // maximumPCMBytes are pending. Throws Cancelled, or std::system_error when a part cannot be
    // written (the pending audio is kept).
    void append(std::span<const std::uint8_t> pcm);
    // Writes what is pending as the last part (nothing when nothing is pending). Throws as
    // append.
    void finish();

    // The parts written so far, in playing order.
    const std::vector<std::filesystem::path>& files() const { return files_; }
    // The most PCM one part holds.
    std::int64_t maximumPCMBytes() const { return maximumPCMBytes_; }
    // PCM received and not yet written.
    std::int64_t pendingBytes() const;

    // Where the next part ends, for the pending PCM and a `limit` no larger than it: never
    // beyond `limit`, and even whenever `limit` is.
    std::int64_t splitOffset(std::int64_t limit) const;

private:
    std::span<const std::uint8_t> pending() const;
    void writePart(std::int64_t cut);

    std::filesystem::path directory_;
    std::int64_t maximumPCMBytes_;
    std::stop_token stop_;
    // A header slot, then the pending PCM: a part is written from one buffer, header included,
    // without copying its audio.
    std::vector<std::uint8_t> buffer_;
    std::vector<std::filesystem::path> files_;
};

} // namespace orlune
