#include "OrluneFeatures/Workspace/RecordingSessionComposing.hpp"

#include "Core/Clock/SystemDateProvider.hpp"

#include <utility>

namespace orlune {

std::shared_ptr<DictationSession> RecordingSessionComposing::makeSession() {
    DictationSession::Parts parts;
    parts.transcriber = makeTranscriber();
    parts.refiner = makeRefiner();
    parts.store = takeStore();
    parts.locale = settings().transcriptionLocale();
    parts.vocabulary = dictionary()->cachedVocabularyTerms();
    parts.style = style()->active();
    if (settings().saveAudioRecordings()) {
        parts.recorder = sessionAudioRecorder();
        parts.transcripts = takeTranscripts();
    }
    parts.audioStore = audioStore();
    parts.interruptionResume = makeInterruptionResumer();
    parts.speechEngineName = settings().speechEngineName();
    parts.clock = std::make_shared<SystemDateProvider>();
    parts.pauseLimit = DictationSession::kDefaultPauseLimit;
    return std::make_shared<DictationSession>(std::move(parts));
}

} // namespace orlune
