#include "Orlune_Vesk/App/DesktopAppModel.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Services/NoInterruptionResume.hpp"
#include "OrluneFeatures/Import/AudioFileImporter.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneSpeech/Engines/UnsupportedSpeechTranscriber.hpp"

#include <algorithm>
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

namespace {

Task<Dictation> sendAgainWith(std::weak_ptr<OrluneWorkspace> workspace,
                              std::filesystem::path recording) {
    const std::shared_ptr<OrluneWorkspace> owner = workspace.lock();
    if (!owner) {
        throw Cancelled();
    }
    Task<Dictation> sending = owner->sendKeptUploadAgain(std::move(recording));
    co_return co_await std::move(sending);
}

} // namespace

QuickDictationController::KeptUploadActions DesktopAppModel::keptUploadActions() const {
    const std::weak_ptr<OrluneWorkspace> workspace = workspace_;
    return {
        .sendAgain =
            [workspace](std::filesystem::path recording) {
                return sendAgainWith(workspace, std::move(recording));
            },
        .discard =
            [workspace](const std::filesystem::path& recording) {
                if (const auto owner = workspace.lock()) {
                    owner->discardKeptUpload(recording);
                }
            },
    };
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
    self->importRunning_ = true;
    self->importCancelled_ = false;
    self->setAudioImportStatus(AudioImportStatus::importing(count));
    const std::string locale =
        self->workspace_->settingsStore()->string(PreferenceKeys::locale).value_or(kDefaultLocale);
    const AudioFileImporter importer = self->makeAudioFileImporter();
    const std::vector<std::string> vocabulary = self->workspace_->vocabularyTerms();
    const StylePreset style = self->workspace_->style()->active();
    // No engine: each dictation records the transcriber's own. A task of its own, so that a
    // cancel stops the files and never the filing of what was already saved.
    Handle<std::vector<AudioFileImportOutcome>> batch =
        spawn(self->workspace_->mainExecutor(),
              importer.importFiles(std::move(urls), locale, vocabulary, style));
    self->importBatch_ = batch;
    if (self->importCancelled_) {
        batch.cancel();
    }
    std::vector<AudioFileImportOutcome> outcomes;
    try {
        outcomes = co_await batch;
    } catch (...) {
        // The importer keeps every failure as a file's outcome; anything else ends the batch.
    }
    self->importBatch_.reset();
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
    AudioFileImportSummary shown = summary;
    // Files a failed batch never reported count as not imported.
    shown.failed = std::max(shown.failed, count - shown.imported);
    self->importRunning_ = false;
    self->setAudioImportStatus(AudioImportStatus::finished(shown, self->importCancelled_));
    co_return shown;
}

void DesktopAppModel::cancelImport() {
    if (!canCancelImport()) {
        return;
    }
    importCancelled_ = true;
    if (importBatch_) {
        importBatch_->cancel();
    }
    // The banner and the tray menu no longer offer it.
    observation_.notify(Property::audioImportStatus);
}

} // namespace orlune
