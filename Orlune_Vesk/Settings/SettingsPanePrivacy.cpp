// The privacy page: what leaves the machine, where data lives, saved audio with its clear
// (after a confirmation) and the legal links that exist.

#include "Core/Records/LegalLinks.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"
#include "Orlune_Vesk/Settings/SettingsPaneView.hpp"

#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace orlune {

void SettingsPaneView::buildPrivacyPage(QVBoxLayout* content) {
    QWidget* page = pageContent_;
    std::shared_ptr<SettingsViewModel> model = inputs_.model;
    auto* privacy = new SettingsGroup(QStringLiteral("Privacy"), page);
    auto* processing = new SettingsValueRow(QStringLiteral("Processing"),
                                            QString::fromStdString(model->dataFlowSummary()));
    processing->setObjectName(QStringLiteral("mac.settings.processing"));
    privacy->addRow(processing);
    auto* storage =
        new SettingsValueRow(QStringLiteral("Data storage"),
                             inputs_.noteSyncEnabled ? QStringLiteral("Synced with note sync")
                                                     : QStringLiteral("This device only"));
    storage->setObjectName(QStringLiteral("mac.settings.dataStorage"));
    privacy->addRow(storage);
    auto* save = new SettingsToggleRow(
        QStringLiteral("Save audio recordings"),
        QStringLiteral("Keep a copy of your voice for replay & re-transcribe."),
        Binding<bool>{[model] { return model->saveAudioRecordings(); },
                      [model](const bool& on) { model->setSaveAudioRecordings(on); }});
    save->toggle()->setObjectName(QStringLiteral("mac.settings.saveAudio"));
    privacy->addRow(save);
    const SavedAudioSummary saved = savedAudio();
    auto* size = new SettingsValueRow(QStringLiteral("Saved audio"),
                                      saved.hasAudio ? QString::fromStdString(saved.sizeText)
                                                     : QStringLiteral("None"));
    size->setObjectName(QStringLiteral("mac.settings.savedAudio"));
    privacy->addRow(size);
    if (saved.hasAudio) {
        auto* clear = new SettingsActionRow(
            QStringLiteral("Clear saved audio"),
            QStringLiteral("Recordings are kept on this device only"), QStringLiteral("Clear"),
            true, [this] { showClearAudioConfirmation(); });
        clear->button()->setObjectName(QStringLiteral("mac.settings.clearAudio"));
        privacy->addRow(clear);
    }
    const auto link = [&](const std::optional<URL>& url, const QString& title,
                          const QString& subtitle, const QString& identifier) {
        if (!url) {
            return;
        }
        auto* row = new SettingsLinkRow(
            title, subtitle, QUrl(QString::fromStdString(url->string())), inputs_.openLink);
        row->link()->setObjectName(identifier);
        privacy->addRow(row);
    };
    link(LegalLinks::privacyPolicy(), QStringLiteral("Privacy Policy"),
         QStringLiteral("What Orlune stores, and what it never sends"),
         QStringLiteral("mac.settings.privacyPolicy"));
    link(LegalLinks::termsOfUse(), QStringLiteral("Terms of Use"),
         QStringLiteral("The licence that covers your use of Orlune"),
         QStringLiteral("mac.settings.termsOfUse"));
    content->addWidget(privacy);
}

void SettingsPaneView::showClearAudioConfirmation() {
    if (clearAudioDialog_) {
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Clear saved audio?"),
                                clearAudioMessage(QString::fromStdString(savedAudio().sizeText)),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("mac.settings.clearAudioAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* clear = box->addButton(QStringLiteral("Clear"), QMessageBox::DestructiveRole);
    clear->setObjectName(QStringLiteral("mac.settings.clearAudioAlert.clear"));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("mac.settings.clearAudioAlert.cancel"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    PlatformLook::applyToWidget(box, KitEnvironment::appearance(this));
    connect(box, &QMessageBox::finished, this, [this, box, clear] {
        if (box->clickedButton() == clear && inputs_.onClearAudio) {
            inputs_.onClearAudio();
        }
    });
    clearAudioDialog_ = box;
    box->open();
}

} // namespace orlune
