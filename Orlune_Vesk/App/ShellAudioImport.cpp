#include "Orlune_Vesk/App/ShellAudioImport.hpp"

#include "Core/Async/Handle.hpp"

#include <QFileDialog>
#include <QStringList>

namespace orlune {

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
    panel.setObjectName(QStringLiteral("importAudioPanel"));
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

std::optional<std::string> ShellAudioImport::providerName(const SettingsViewModel& settings) {
    if (settings.speechEngine() != SpeechEngineKind::online) {
        return std::nullopt;
    }
    return settings.speechEngineName();
}

void ShellAudioImport::importAudioFromShell(const std::shared_ptr<DesktopAppModel>& model) {
    const std::shared_ptr<const SettingsViewModel> settings = model->workspace()->settingsModel();
    std::vector<std::filesystem::path> urls = presentAudioImportPanel(providerName(*settings));
    if (urls.empty()) {
        return;
    }
    spawn(model->workspace()->mainExecutor(), model->importAudioFiles(std::move(urls)));
}

} // namespace orlune
