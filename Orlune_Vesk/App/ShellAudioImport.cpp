#include "Orlune_Vesk/App/ShellAudioImport.hpp"

#include "Core/Async/Handle.hpp"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QStringList>
#include <memory>

namespace orlune {

std::string ShellAudioImport::message(const std::optional<std::string>& providerName) {
    if (!providerName) {
        return kMessage;
    }
    return "Selected audio is sent directly to " + *providerName +
           " for transcription, then polished. " + "Original files stay unchanged.";
}

std::unique_ptr<QFileDialog>
ShellAudioImport::makeAudioImportPanel(const std::optional<std::string>& providerName) {
    auto panel = std::make_unique<QFileDialog>();
    panel->setObjectName(QStringLiteral("importAudioPanel"));
    if (providerName) {
        // A desktop's own panel takes no line of ours: the notice would be only a title.
        panel->setOption(QFileDialog::DontUseNativeDialog, true);
    }
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setNameFilter(QStringLiteral(
        "Audio (*.mp3 *.wav *.m4a *.mp4 *.aac *.aif *.aiff *.aifc *.flac *.ogg *.oga *.opus)"));
    panel->setLabelText(QFileDialog::Accept, QString::fromUtf8(kPrompt));
    const QString text = QString::fromStdString(message(providerName));
    // The title carries the message too: a desktop's own panel shows nothing else of it.
    panel->setWindowTitle(text);
    auto* grid = qobject_cast<QGridLayout*>(panel->layout());
    if (grid == nullptr) {
        return panel;
    }
    auto* line = new QLabel(text, panel.get());
    line->setObjectName(QStringLiteral("audioImport.message"));
    line->setWordWrap(true);
    line->setAccessibleName(text);
    grid->addWidget(line, grid->rowCount(), 0, 1, grid->columnCount());
    return panel;
}

std::vector<std::filesystem::path>
ShellAudioImport::presentAudioImportPanel(const std::optional<std::string>& providerName) {
    const std::unique_ptr<QFileDialog> panel = makeAudioImportPanel(providerName);
    std::vector<std::filesystem::path> urls;
    if (panel->exec() == QDialog::Accepted) {
        for (const QString& file : panel->selectedFiles()) {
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
