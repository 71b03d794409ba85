// A recording picked for online transcription, as its bytes in a ".wav" file: sized, its
// duration read, and for each provider either sent unchanged or converted and cut into WAV
// parts. A refusal is OnlineTranscriptionError; the parts' folder never outlives the plan.

#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Online/OnlineAudioUpload.hpp"
#include "fuzz/FuzzInput.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stop_token>

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    static const fuzz::QuietLogs quiet;
    // FFmpeg's own complaints about broken files would swamp the fuzzer's output.
    static const bool quietFFmpeg = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quietFFmpeg;
    static const fuzz::ScratchFolder folder;
    const auto file = folder.write("recording.wav", {data, size});
    for (const auto provider :
         {OnlineTranscriptionProvider::azureMAI, OnlineTranscriptionProvider::openAICompatible}) {
        try {
            const auto upload =
                OnlineAudioUpload::prepareNow(file, provider, 7200, std::stop_token());
            for (const auto& part : upload.files) {
                if (!std::filesystem::is_regular_file(part)) {
                    std::abort();
                }
            }
            upload.removeTemporaryDirectory();
        } catch (const OnlineTranscriptionError&) {
        }
    }
    return 0;
}
