// A transcription service's answer body, read as each provider's answer. A refusal is
// OnlineTranscriptionError; a transcript that is returned is valid UTF-8.

#include "Core/Text/Utf16.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Online/OnlineTranscriptionRequest.hpp"
#include "fuzz/FuzzInput.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    static const fuzz::QuietLogs quiet;
    const auto body = fuzz::bytesOf({reinterpret_cast<const char*>(data), size});
    for (const auto provider :
         {OnlineTranscriptionProvider::azureMAI, OnlineTranscriptionProvider::openAICompatible}) {
        try {
            const auto transcript = OnlineTranscriptionRequest::transcript(body, provider);
            if (!text::isValidUtf8(transcript)) {
                std::abort();
            }
        } catch (const OnlineTranscriptionError&) {
        }
    }
    return 0;
}
