#include "OrluneSpeech/Engines/UnsupportedSpeechTranscriber.hpp"

#include "Core/Errors/OrluneError.hpp"

namespace orlune {

Stream<TranscriptEvent> UnsupportedSpeechTranscriber::transcribe(std::string,
                                                                 std::vector<std::string>) {
    auto [stream, continuation] = Stream<TranscriptEvent>::make();
    continuation.finish(std::make_exception_ptr(OrluneError::transcriberUnavailable(reason_)));
    return std::move(stream);
}

} // namespace orlune
