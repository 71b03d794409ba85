#include "OrluneFeatures/Workspace/AudioImportComposing.hpp"

#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"

namespace orlune {

bool AudioImportComposing::canImportAudio() const {
    if (settings().speechEngine() != SpeechEngineKind::online) {
        const std::shared_ptr<const SystemSpeechRuntime> runtime = systemSpeechRuntime();
        if (!runtime || runtime->unavailableReason()) {
            return false;
        }
    }
    return !isBusy();
}

AudioFileImporter AudioImportComposing::makeAudioFileImporter() const {
    AudioFileImporter importer;
    importer.transcriber = settings().makeAudioTranscriber();
    importer.makeRefiner = makeRefinerFactory();
    importer.store = store();
    importer.durationReader = std::make_shared<AudioFileDurationReader>();
    importer.now = [] { return Date::now(); };
    return importer;
}

} // namespace orlune
