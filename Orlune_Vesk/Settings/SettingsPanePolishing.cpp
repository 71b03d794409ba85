// The Polish & Style page: on-device or API polishing, the engine in use, how cleanup works,
// the on-device model or the API polishing section, the default style and image generation.

#include "Core/Base/RawEnum.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneUI/Kit/ExclusiveChoiceGroup.hpp"
#include "OrluneUI/Kit/ModelStatusCard.hpp"
#include "Orlune_Vesk/Settings/SettingsPaneView.hpp"

#include <QComboBox>
#include <QVBoxLayout>

namespace orlune {

void SettingsPaneView::buildPolishingPage(QVBoxLayout* content) {
    QWidget* page = pageContent_;
    std::shared_ptr<SettingsViewModel> model = inputs_.model;
    const bool online =
        model->onlineCleanup() && model->onlineCleanup()->mode() == PolishingMode::online;

    auto* polishing = new SettingsGroup(QStringLiteral("Polishing"), page);
    std::shared_ptr<OnlineCleanupSettings> cleanup = onlineCleanup_;
    auto* engine = new SettingsExclusiveChoiceRow(
        QStringLiteral("Polishing engine"),
        QStringLiteral("Choose one path. Deterministic cleanup stays on-device either way."),
        model->polishingModeOptions(), online ? "online" : "onDevice",
        [cleanup](const std::string& id) {
            const std::optional<PolishingMode> mode = fromRaw<PolishingMode>(id);
            if (mode && cleanup) {
                cleanup->setMode(*mode);
            }
        });
    engine->group()->setObjectName(QStringLiteral("mac.settings.polishingMode"));
    polishing->addRow(engine);
    auto* active = new SettingsValueRow(QStringLiteral("Active engine"),
                                        QString::fromStdString(model->polishingEngineName()));
    active->setObjectName(QStringLiteral("mac.settings.activeEngine"));
    polishing->addRow(active);
    auto* info = new SettingsActionRow(QStringLiteral("How cleanup works"),
                                       QStringLiteral("See the engine, prompt & stages"),
                                       QStringLiteral("View"), false, [this] {
                                           if (inputs_.onOpenCleanupInfo) {
                                               inputs_.onOpenCleanupInfo(this);
                                           }
                                       });
    info->button()->setObjectName(QStringLiteral("mac.settings.cleanupInfo"));
    polishing->addRow(info);
    content->addWidget(polishing);

    if (online) {
        if (inputs_.sections.onlinePolishing) {
            QWidget* section = inputs_.sections.onlinePolishing(page);
            section->setObjectName(QStringLiteral("api-polishing"));
            content->addWidget(section);
        }
    } else {
        auto* onDevice = new SettingsGroup(QStringLiteral("On-device model"), page);
        onDevice->setObjectName(QStringLiteral("mac.settings.onDeviceModel"));
        // On by default: where no model can polish yet the row says what runs meanwhile, so the
        // switch never claims a polish nothing here does.
        QString cleanupDetail = QString::fromStdString(model->onDevicePolishingDetail());
        if (model->systemModelCleanup() && !model->appleIntelligenceAvailable() &&
            !model->usesLocalRewriteModel()) {
            cleanupDetail += QStringLiteral(". No model polishes here yet: the rule-based "
                                            "cleanup runs until the model below is ready.");
        }
        auto* cleanupSwitch = new SettingsToggleRow(
            QStringLiteral("AI cleanup"), cleanupDetail,
            Binding<bool>{[model] { return model->systemModelCleanup(); },
                          [model](const bool& on) { model->setSystemModelCleanup(on); }});
        cleanupSwitch->toggle()->setObjectName(QStringLiteral("mac.settings.aiCleanup"));
        onDevice->addRow(cleanupSwitch);
        std::vector<SettingsPickerRow::Option> models;
        for (const RewriteModel::Option& option : model->rewriteModelOptions()) {
            models.push_back({option.repoID, QString::fromStdString(option.name)});
        }
        auto* rewrite = new SettingsPickerRow(
            QStringLiteral("Rewrite model"), model->rewriteModelRepoID(), std::move(models),
            [model](const std::string& id) { model->setRewriteModelRepoID(id); });
        rewrite->picker()->setObjectName(QStringLiteral("mac.settings.rewriteModelPicker"));
        onDevice->addRow(rewrite);
        content->addWidget(onDevice);
        content->addWidget(new ModelStatusCard(
            model->rewriteModelStatus().availability,
            QString::fromStdString(model->rewriteModelDetail()),
            QStringLiteral("mac.settings.rewriteModelCard"),
            QStringLiteral("mac.settings.rewriteModel"), [model] { model->downloadRewriteModel(); },
            page));
    }

    auto* style = new SettingsGroup(QStringLiteral("Style"), page);
    std::vector<SettingsPickerRow::Option> styles;
    for (const StylePreset& preset : model->styleOptions()) {
        styles.push_back({preset.id(), QString::fromStdString(preset.name())});
    }
    auto* defaultStyle =
        new SettingsPickerRow(QStringLiteral("Default style"), model->activeStyle().id(),
                              std::move(styles), [model](const std::string& id) {
                                  // The list of the moment of the choice: a style removed meanwhile
                                  // is ignored.
                                  const std::vector<StylePreset> options = model->styleOptions();
                                  for (const StylePreset& preset : options) {
                                      if (preset.id() == id) {
                                          model->selectStyle(preset);
                                          return;
                                      }
                                  }
                              });
    defaultStyle->picker()->setObjectName(QStringLiteral("mac.settings.defaultStyle"));
    style->addRow(defaultStyle);
    content->addWidget(style);

    if (inputs_.sections.imageGeneration) {
        content->addWidget(inputs_.sections.imageGeneration(page));
    }
}

} // namespace orlune
