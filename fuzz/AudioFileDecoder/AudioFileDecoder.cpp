// Any bytes in a file the user picks for transcription, decoded to 16 kHz mono in both sample
// types. A refusal is AudioFileReadError; a chunk never exceeds the documented size.

#include "OrluneSpeech/Files/AudioFileDecoder.hpp"

#include "OrluneSpeech/Files/AudioFileReadError.hpp"
#include "fuzz/FuzzInput.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

template <class Sample>
void decodeAll(const std::filesystem::path& file, orlune::AudioFileDecoder::Samples samples) {
    using orlune::AudioFileDecoder;
    try {
        AudioFileDecoder decoder(file, samples);
        std::vector<Sample> chunk;
        while (decoder.read(chunk)) {
            if (chunk.empty() || chunk.size() > AudioFileDecoder::kMaxChunkSamples) {
                std::abort();
            }
        }
    } catch (const orlune::AudioFileReadError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    static const fuzz::QuietLogs quiet;
    // FFmpeg's own complaints about broken files would swamp the fuzzer's output.
    static const bool quietFFmpeg = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quietFFmpeg;
    static const fuzz::ScratchFolder folder;
    const auto file = folder.write("input.audio", {data, size});
    decodeAll<std::int16_t>(file, AudioFileDecoder::Samples::int16);
    decodeAll<float>(file, AudioFileDecoder::Samples::float32);
    return 0;
}
