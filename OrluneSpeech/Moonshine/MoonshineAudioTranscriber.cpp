/*
 * Transcribes a file while holding the manager's lease, which is given back before either a result
 * or an error reaches the caller. The work runs in a static coroutine that owns its arguments, the
 * shared manager included, so a task still running does not depend on this object.
 */
#include "OrluneSpeech/Moonshine/MoonshineAudioTranscriber.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Engines/SpeechEngineKind.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManager.hpp"
#include "OrluneSpeech/Moonshine/MoonshineSpeechTranscriber.hpp"

#include <stdexcept>

namespace orlune {

MoonshineAudioTranscriber::MoonshineAudioTranscriber(std::shared_ptr<MoonshineModelManager> models,
                                                     TranscriptionEngine engine)
    : models_(std::move(models))
    , engine_(engine) {
    if (!models_) {
        throw std::invalid_argument("MoonshineAudioTranscriber needs a manager");
    }
}

Task<std::string> MoonshineAudioTranscriber::transcribe(std::filesystem::path file,
                                                        std::string localeIdentifier,
                                                        std::vector<std::string>) {
    return run(models_, std::move(file), std::move(localeIdentifier));
}

Task<std::string> MoonshineAudioTranscriber::run(std::shared_ptr<MoonshineModelManager> models,
                                                 std::filesystem::path file,
                                                 std::string localeIdentifier) {
    if (!supports(SpeechEngineKind::moonshine, localeIdentifier)) {
        throw OrluneError::transcriberUnavailable(MoonshineSpeechTranscriber::kEnglishOnly);
    }
    const Uuid lease = co_await models->beginLease();
    std::string text;
    // A catch block cannot co_await, so the exception is kept here and rethrown once the lease has
    // been ended.
    std::exception_ptr failure;
    try {
        text = co_await models->transcribeFile(file, lease);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await models->endLease(lease);
    if (failure) {
        std::rethrow_exception(failure);
    }
    // A cancellation that came during the transcription is reported as such, not as a text or as
    // missing speech.
    checkCancellation();
    if (text::isBlank(text)) {
        throw OrluneError::noSpeechDetected();
    }
    co_return text;
}

} // namespace orlune
