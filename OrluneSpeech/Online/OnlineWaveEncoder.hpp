#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stop_token>
#include <vector>

namespace orlune {

// Audio as the online services take it when a file must be converted: 16,000 frames a second,
// one channel, signed 16-bit little-endian samples (32,000 bytes a second), in WAV files with
// the plain 44-byte header.
class OnlineWaveEncoder {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr std::int64_t kBytesPerSecond = 32000;
    static constexpr std::size_t kHeaderBytes = 44;
    // The largest payload whose size plus 36 fits the header's 32-bit field.
    static constexpr std::uint32_t kMaximumDataSize = 4'294'967'259U;

    using Header = std::array<std::uint8_t, kHeaderBytes>;
    // Takes one piece of PCM; may throw.
    using Consumer = std::function<void(std::span<const std::uint8_t>)>;

    OnlineWaveEncoder() = delete;

    // The header for `dataSize` bytes of PCM (at most kMaximumDataSize).
    static Header header(std::uint32_t dataSize);

    // Decodes `file` (any container the audio decoder reads) to PCM and hands it to `consume`
    // piece by piece, in order, on the calling thread. Throws audioTooLong once more than
    // `maximumDuration` seconds of PCM would be handed over (what fits was handed over),
    // unreadableAudio when the file cannot be decoded, yields nothing, or `consume` throws
    // anything but an OnlineTranscriptionError or Cancelled; Cancelled once `stop` is
    // requested (checked before decoding and after every piece).
    static void encodePCM(const std::filesystem::path& file, double maximumDuration,
                          const Consumer& consume, const std::stop_token& stop = {});

    // Appends `piece` to `accumulator` unless the result plus a header would pass
    // `maximumBytes`: then throws audioTooLarge and leaves `accumulator` as it was.
    static void append(std::span<const std::uint8_t> piece, std::vector<std::uint8_t>& accumulator,
                       std::int64_t maximumBytes);
};

} // namespace orlune
