// The multipart upload built from what the user typed (endpoint, model, API version, language,
// phrases) and an audio file's bytes and type. A refusal is OnlineTranscriptionError; a body
// that is built opens with the boundary and ends with its closing delimiter.

#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Online/OnlineAudioFile.hpp"
#include "OrluneSpeech/Online/OnlineTranscriptionRequest.hpp"
#include "fuzz/FuzzInput.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    static const fuzz::QuietLogs quiet;
    fuzz::FuzzInput input(data, size);
    const auto provider = input.byte() % 2 == 0 ? OnlineTranscriptionProvider::openAICompatible
                                                : OnlineTranscriptionProvider::azureMAI;
    const std::string endpoint(input.text());
    const std::string deployment(input.text());
    const std::string apiVersion(input.text());
    const std::string language(input.text());
    const std::string extension(input.text());
    const std::string mimeType(input.text());
    std::vector<std::string> phrases;
    for (std::string_view phrase = input.text('\n'); !phrase.empty() && phrases.size() < 200;
         phrase = input.text('\n')) {
        phrases.emplace_back(phrase);
    }
    const auto audioBytes = fuzz::bytesOf(input.rest());
    const OnlineAudioFile audio{{audioBytes.begin(), audioBytes.end()}, extension, mimeType};
    const OnlineTranscriptionConfiguration configuration(provider, endpoint, deployment, apiVersion,
                                                         30);
    try {
        const auto request =
            OnlineTranscriptionRequest::make(configuration, "key", audio, language, phrases);
        const std::string body(request.httpBody.begin(), request.httpBody.end());
        const auto type = request.value("Content-Type").value_or("");
        const auto at = type.find("boundary=");
        if (at == std::string::npos) {
            std::abort();
        }
        const std::string boundary = type.substr(at + 9);
        if (!body.starts_with("--" + boundary + "\r\n") ||
            !body.ends_with("\r\n--" + boundary + "--\r\n")) {
            std::abort();
        }
    } catch (const OnlineTranscriptionError&) {
    }
    return 0;
}
