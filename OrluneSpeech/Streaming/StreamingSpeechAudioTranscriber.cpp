#include "OrluneSpeech/Streaming/StreamingSpeechAudioTranscriber.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneSpeech/Engines/InstalledMemory.hpp"
#include "OrluneSpeech/Files/SpeechModelAudioFile.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizer.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManager.hpp"

#include <stdexcept>

namespace orlune {

StreamingSpeechAudioTranscriber::StreamingSpeechAudioTranscriber(
    std::shared_ptr<StreamingSpeechModelManager> models, std::optional<bool> supported)
    : models_(std::move(models))
    , supported_(false) {
    if (!models_) {
        throw std::invalid_argument("StreamingSpeechAudioTranscriber needs a manager");
    }
    supported_ = supported.value_or(fits(models_->model(), InstalledMemory::bytes()));
}

TranscriptionEngine StreamingSpeechAudioTranscriber::engine() const {
    return transcriptionEngine(models_->model());
}

Task<std::string> StreamingSpeechAudioTranscriber::transcribe(std::filesystem::path file,
                                                              std::string localeIdentifier,
                                                              std::vector<std::string>) {
    return run(models_, supported_, std::move(file), std::move(localeIdentifier));
}

Task<std::string>
StreamingSpeechAudioTranscriber::run(std::shared_ptr<StreamingSpeechModelManager> models,
                                     bool supported, std::filesystem::path file,
                                     std::string localeIdentifier) {
    checkCancellation();
    if (!supported || !streamingModelSupportsLocale(localeIdentifier)) {
        throw OrluneError::transcriberUnavailable(std::string(displayName(models->model())) +
                                                  " needs English and a supported device.");
    }
    StreamingSpeechModelManager::Body body =
        [file](std::shared_ptr<StreamingRecognizer> recognizer) {
            return streamWholeFile(file, std::move(recognizer));
        };
    co_return co_await models->withDecoder(std::move(body));
}

Task<std::string>
StreamingSpeechAudioTranscriber::streamWholeFile(std::filesystem::path file,
                                                 std::shared_ptr<StreamingRecognizer> recognizer) {
    SpeechModelAudioFile audio(file);
    std::int64_t frames = 0;
    while (auto chunk = audio.nextBuffer()) {
        checkCancellation();
        frames += chunk->frameLength();
        recognizer->feed(*chunk);
        co_await recognizer->decodePending();
    }
    checkCancellation();
    if (frames == 0) {
        throw OrluneError::noSpeechDetected();
    }
    std::string text = co_await recognizer->finishUtterance();
    checkCancellation();
    if (text::isBlank(text)) {
        throw OrluneError::noSpeechDetected();
    }
    co_return text;
}

} // namespace orlune
