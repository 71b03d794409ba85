#pragma once

#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelExport.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxRuntime.hpp"

#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace orlune {

// The speech runtime's offline recognizer over the files of one export it reads whole (an
// offline NeMo transducer or Moonshine): each call decodes one stretch of 16 kHz mono audio in
// a stream of its own. Loading and decoding block; the owner makes one call at a time (its
// strand or lease keeps them apart). Freed with the object.
class SherpaOnnxOfflineDecoder {
public:
    static constexpr int kSampleRate = 16000;

    // Loads the export's files in `folder`, which have passed the layout's check. Throws
    // `refusal` when the runtime refuses the configuration or throws while it loads (the log
    // says why). `threads` is the runtime's inference threads (at least 1).
    SherpaOnnxOfflineDecoder(std::shared_ptr<const SherpaOnnxRuntime> runtime,
                             const SherpaOnnxModelExport& exported,
                             const std::filesystem::path& folder, int threads,
                             const OrluneError& refusal);
    ~SherpaOnnxOfflineDecoder();
    SherpaOnnxOfflineDecoder(const SherpaOnnxOfflineDecoder&) = delete;
    SherpaOnnxOfflineDecoder& operator=(const SherpaOnnxOfflineDecoder&) = delete;

    // The text of `samples` with the blanks around it trimmed; nothing for no samples. An error
    // the runtime throws while it decodes is OrluneError::transcriberUnavailable (logged).
    std::string decode(std::span<const float> samples) const;

private:
    std::shared_ptr<const SherpaOnnxRuntime> runtime_;
    const SherpaOnnxOfflineRecognizer* recognizer_ = nullptr;
};

} // namespace orlune
