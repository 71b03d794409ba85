#include "Orlune_Vesk/App/DesktopAppModel.hpp"

#include "Core/Services/NoInterruptionResume.hpp"
#include "OrluneFeatures/Import/AudioFileImporter.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneSpeech/Engines/UnsupportedSpeechTranscriber.hpp"

#include <string>

namespace orlune {

DesktopAppModel::DesktopAppModel(const WorkspaceFactory::Options& options)
    : workspace_(WorkspaceFactory::makeWorkspace(options)) {
    // The model owns the coordinator, so it outlives every call of the factory.
    recording_ = std::make_shared<RecordingCoordinator>([this] { return makeSession(); });
}

DesktopAppModel::~DesktopAppModel() = default;

void DesktopAppModel::setAudioImportStatus(AudioImportStatus status) {
    if (audioImportStatus_ == status) {
        return;
    }
    audioImportStatus_ = status;
    observation_.notify(Property::audioImportStatus);
}

bool DesktopAppModel::isBusy() const {
    return isImporting() || recording_->hasLeasedSession();
}

std::shared_ptr<SpeechTranscribing> DesktopAppModel::makeTranscriber() {
    if (isImporting()) {
        // The take then fails with this reason instead of recording.
        return std::make_shared<UnsupportedSpeechTranscriber>(TranscriptionEngine::fake,
                                                              kImportRunning);
    }
    return workspace_->makeTranscriber();
}

std::shared_ptr<InterruptionResuming> DesktopAppModel::makeInterruptionResumer() const {
    return std::make_shared<NoInterruptionResume>();
}

Task<AudioFileImportSummary>
DesktopAppModel::importAudioFiles(std::vector<std::filesystem::path> urls) {
    return importRun(shared_from_this(), std::move(urls));
}

Task<AudioFileImportSummary> DesktopAppModel::importRun(std::shared_ptr<DesktopAppModel> self,
                                                        std::vector<std::filesystem::path> urls) {
    const int count = static_cast<int>(urls.size());
    if (count == 0) {
        co_return AudioFileImportSummary{};
    }
    if (self->isBusy()) {
        co_return AudioFileImportSummary{0, count};
    }
    self->setAudioImportStatus(AudioImportStatus::importing(count));
    const std::string locale =
        self->workspace_->settingsStore()->string(PreferenceKeys::locale).value_or(kDefaultLocale);
    const AudioFileImporter importer = self->makeAudioFileImporter();
    const std::vector<std::string> vocabulary = self->workspace_->vocabularyTerms();
    const StylePreset style = self->workspace_->style()->active();
    // No engine: each dictation records the transcriber's own.
    Task<std::vector<AudioFileImportOutcome>> batch =
        importer.importFiles(std::move(urls), locale, vocabulary, style);
    const std::vector<AudioFileImportOutcome> outcomes = co_await std::move(batch);
    std::vector<Dictation> saved;
    for (const AudioFileImportOutcome& outcome : outcomes) {
        if (const Dictation* dictation = std::get_if<Dictation>(&outcome.result)) {
            saved.push_back(*dictation);
        }
    }
    // Lists every imported record before it is filed and titled.
    Task<void> finalizing = self->finalizeImported(std::move(saved));
    co_await std::move(finalizing);
    const AudioFileImportSummary summary = AudioFileImportSummary::of(outcomes);
    self->setAudioImportStatus(AudioImportStatus::finished(summary));
    co_return summary;
}

} // namespace orlune
