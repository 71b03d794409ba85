#include "Orlune_Vesk/App/ShellAudioImport.hpp"

#include "Core/Async/Handle.hpp"
#include "Core/Clock/SystemDateProvider.hpp"
#include "Core/Styles/StylePreset.hpp"
#include "OrluneFeatures/Import/AudioFileImporter.hpp"
#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"

#include <QFileDialog>
#include <QStringList>

namespace orlune {

namespace {

Task<bool> speechAllowed() {
    // Speech recognition needs no permission on this platform.
    co_return true;
}

} // namespace

ShellAudioImport::ShellAudioImport(Executor& main, std::shared_ptr<DictationStore> store,
                                   const SystemSessionFactory* sessions)
    : main_(&main)
    , store_(std::move(store))
    , sessions_(sessions) {}

void ShellAudioImport::setStatus(AudioImportStatus status) {
    if (status_ == status) {
        return;
    }
    status_ = status;
    observation_.notify(Property::status);
}

std::string ShellAudioImport::message(const std::optional<std::string>& providerName) {
    if (!providerName) {
        return kMessage;
    }
    return "Selected audio is sent directly to " + *providerName +
           " for transcription, then polished. " + "Original files stay unchanged.";
}

std::vector<std::filesystem::path>
ShellAudioImport::presentAudioImportPanel(const std::optional<std::string>& providerName) {
    QFileDialog panel;
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setNameFilter(QStringLiteral(
        "Audio (*.mp3 *.wav *.m4a *.mp4 *.aac *.aif *.aiff *.aifc *.flac *.ogg *.oga *.opus)"));
    panel.setLabelText(QFileDialog::Accept, QString::fromUtf8(kPrompt));
    // The panel has no message line of its own; its title carries the message.
    panel.setWindowTitle(QString::fromStdString(message(providerName)));
    std::vector<std::filesystem::path> urls;
    if (panel.exec() == QDialog::Accepted) {
        for (const QString& file : panel.selectedFiles()) {
            urls.emplace_back(file.toStdString());
        }
    }
    return urls;
}

void ShellAudioImport::importAudioFromShell() {
    std::vector<std::filesystem::path> urls = presentAudioImportPanel(std::nullopt);
    if (urls.empty()) {
        return;
    }
    spawn(*main_, importAudioFiles(std::move(urls)));
}

Task<AudioFileImportSummary>
ShellAudioImport::importAudioFiles(std::vector<std::filesystem::path> urls) {
    return run(shared_from_this(), std::move(urls));
}

Task<AudioFileImportSummary> ShellAudioImport::run(std::shared_ptr<ShellAudioImport> self,
                                                   std::vector<std::filesystem::path> urls) {
    if (urls.empty()) {
        co_return AudioFileImportSummary{};
    }
    self->setStatus(AudioImportStatus::importing(static_cast<int>(urls.size())));
    AudioFileImporter importer;
    importer.transcriber =
        std::make_shared<SystemAudioFileTranscriber>(self->sessions_->runtime(), speechAllowed);
    importer.makeRefiner = self->sessions_->refinerFactory();
    importer.store = self->store_;
    importer.durationReader = std::make_shared<AudioFileDurationReader>();
    importer.now = [] { return SystemDateProvider().now(); };
    Task<std::vector<AudioFileImportOutcome>> batch =
        importer.importFiles(std::move(urls), PocketSphinxRuntime::kLocale,
                             self->sessions_->vocabularyTerms(), StylePreset::standard());
    const std::vector<AudioFileImportOutcome> outcomes = co_await std::move(batch);
    const AudioFileImportSummary summary = AudioFileImportSummary::of(outcomes);
    self->setStatus(AudioImportStatus::finished(summary));
    co_return summary;
}

} // namespace orlune
