#include "OrluneFeatures/ReTranscribe/ReTranscriber.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "Core/Text/Trimming.hpp"

#include <stdexcept>
#include <utility>

namespace orlune {

Task<ReTranscribeResult> ReTranscriber::run(Request request) const {
    return attempt(*this, std::move(request));
}

Task<ReTranscribeResult> ReTranscriber::attempt(ReTranscriber self, Request request) {
    if (self.worker != nullptr) {
        co_await switchTo(*self.worker);
    }
    std::string input = request.savedRawText;
    if (request.transcriber && request.audio) {
        Task<std::string> transcription = request.transcriber->transcribe(
            *request.audio, request.localeIdentifier, request.vocabulary);
        input = co_await std::move(transcription);
    }
    checkCancellation();
    if (!self.makeRefiner) {
        throw std::logic_error("a re-transcriber needs a refiner factory");
    }
    const std::shared_ptr<TextRefining> refiner = self.makeRefiner();
    Task<RefinedText> refining = refiner->refine(input, request.style);
    RefinedText refined = co_await std::move(refining);
    checkCancellation();

    ReTranscribeResult result;
    result.id = Uuid::random();
    result.engineLabel = std::move(request.label);
    result.styleName = request.style.name();
    // A polish that leaves nothing of the words failed: the words are the result.
    result.cleanedText = text::isBlank(refined.text) ? input : std::move(refined.text);
    result.rawText = std::move(input);
    co_return result;
}

} // namespace orlune
