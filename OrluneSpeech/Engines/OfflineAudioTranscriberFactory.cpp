#include "OrluneSpeech/Engines/OfflineAudioTranscriberFactory.hpp"

#include "OrluneSpeech/Engines/SpeechEngineFactory.hpp"
#include "OrluneSpeech/Engines/UnavailableAudioTranscriber.hpp"

namespace orlune {

OfflineAudioTranscriberFactory::Mapping OfflineAudioTranscriberFactory::make(Makers makers) {
    return [makers = std::move(makers)](SpeechEngineKind kind) -> Transcriber {
        switch (kind) {
        case SpeechEngineKind::nemotron:
            return makers.streaming(kind, makers.installedMemory() >=
                                              SpeechEngineFactory::kNemotronFloor);
        case SpeechEngineKind::parakeet:
            return makers.streaming(kind, makers.installedMemory() >=
                                              SpeechEngineFactory::kParakeetFloor);
        case SpeechEngineKind::moonshine:
            return makers.moonshine();
        case SpeechEngineKind::appleSpeechAnalyzer:
            return makers.system();
        case SpeechEngineKind::online:
            break;
        }
        return std::make_shared<UnavailableAudioTranscriber>(TranscriptionEngine::onlineAPI);
    };
}

} // namespace orlune
