#include "OrluneSpeech/Streaming/StreamingSpeechAudioTranscriber.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneSpeech/Engines/InstalledMemory.hpp"
#include "OrluneSpeech/Files/SpeechModelAudioFile.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizer.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManager.hpp"

#include <stdexcept>

namespace orlune {

StreamingSpeechAudioTranscriber::StreamingSpeechAudioTranscriber(
    std::shared_ptr<StreamingSpeechModelManager> models, std::optional<bool> supported,
    std::shared_ptr<AudioTranscribing> fallback)
    : models_(std::move(models))
    , supported_(false)
    , fallback_(std::move(fallback)) {
    if (!models_) {
        throw std::invalid_argument("StreamingSpeechAudioTranscriber needs a manager");
    }
    supported_ = supported.value_or(fits(models_->model(), InstalledMemory::bytes()));
    served_ =
        std::make_shared<std::atomic<TranscriptionEngine>>(transcriptionEngine(models_->model()));
}

TranscriptionEngine StreamingSpeechAudioTranscriber::engine() const {
    return served_->load();
}

Task<std::string> StreamingSpeechAudioTranscriber::transcribe(std::filesystem::path file,
                                                              std::string localeIdentifier,
                                                              std::vector<std::string> vocabulary) {
    return run(models_, supported_, fallback_, served_, std::move(file),
               std::move(localeIdentifier), std::move(vocabulary));
}

Task<std::string> StreamingSpeechAudioTranscriber::run(
    std::shared_ptr<StreamingSpeechModelManager> models, bool supported,
    std::shared_ptr<AudioTranscribing> fallback, Served served, std::filesystem::path file,
    std::string localeIdentifier, std::vector<std::string> vocabulary) {
    checkCancellation();
    if (!supported || !streamingModelSupportsLocale(localeIdentifier)) {
        throw OrluneError::transcriberUnavailable(std::string(displayName(models->model())) +
                                                  " needs English and a supported device.");
    }
    if (fallback && !models->currentRecognizer()) {
        // As for a live take: a model that still loads (or waits for a consented download)
        // does not make the file fail while another engine can serve it.
        OrluneLog::speech().notice(std::string(rawValue(models->model())) +
                                   " not loaded; using fallback");
        served->store(fallback->engine());
        co_return co_await fallback->transcribe(std::move(file), std::move(localeIdentifier),
                                                std::move(vocabulary));
    }
    served->store(transcriptionEngine(models->model()));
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
