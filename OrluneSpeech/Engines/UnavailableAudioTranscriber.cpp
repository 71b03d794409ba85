#include "OrluneSpeech/Engines/UnavailableAudioTranscriber.hpp"

#include "Core/Errors/OrluneError.hpp"

namespace orlune {

namespace {

Task<std::string> refuse() {
    throw OrluneError::transcriberUnavailable(UnavailableAudioTranscriber::kReason);
    co_return std::string();
}

} // namespace

Task<std::string> UnavailableAudioTranscriber::transcribe(std::filesystem::path, std::string,
                                                          std::vector<std::string>) {
    return refuse();
}

} // namespace orlune
