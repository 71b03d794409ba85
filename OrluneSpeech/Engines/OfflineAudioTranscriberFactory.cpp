#include "OrluneSpeech/Engines/OfflineAudioTranscriberFactory.hpp"

#include "OrluneSpeech/Engines/SpeechEngineFactory.hpp"
#include "OrluneSpeech/Engines/UnavailableAudioTranscriber.hpp"

namespace orlune {

OfflineAudioTranscriberFactory::Mapping OfflineAudioTranscriberFactory::make(Makers makers) {
    return [makers = std::move(makers)](SpeechEngineKind kind) -> Transcriber {
        if (kind == SpeechEngineKind::online) {
            return std::make_shared<UnavailableAudioTranscriber>(TranscriptionEngine::onlineAPI);
        }
        const std::optional<SpeechEngineKind> serving =
            makers.serving ? makers.serving(kind) : std::optional(kind);
        if (!serving) {
            switch (kind) {
            case SpeechEngineKind::appleSpeechAnalyzer:
                return makers.system();
            case SpeechEngineKind::moonshine:
                // It says why it cannot run on every file.
                return makers.moonshine();
            default:
                return makers.streaming(kind, false);
            }
        }
        switch (*serving) {
        case SpeechEngineKind::appleSpeechAnalyzer:
            return makers.system();
        case SpeechEngineKind::moonshine:
            return makers.moonshine();
        default:
            return makers.streaming(*serving, true);
        }
    };
}

std::function<std::optional<SpeechEngineKind>(SpeechEngineKind)>
OfflineAudioTranscriberFactory::asRequested(std::function<std::uint64_t()> installedMemory) {
    return [installedMemory = std::move(installedMemory)](
               SpeechEngineKind kind) -> std::optional<SpeechEngineKind> {
        const std::uint64_t floor = kind == SpeechEngineKind::nemotron
                                        ? SpeechEngineFactory::kNemotronFloor
                                        : SpeechEngineFactory::kParakeetFloor;
        if ((kind == SpeechEngineKind::nemotron || kind == SpeechEngineKind::parakeet) &&
            installedMemory() < floor) {
            return std::nullopt;
        }
        return kind;
    };
}

} // namespace orlune
