// The dictation page: the speech engine, the language, the permissions, the microphone, and
// the engine's model card or the online speech section.

#include "Core/Base/RawEnum.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneSpeech/Permissions/DictationPermissionMonitor.hpp"
#include "OrluneUI/Kit/ExclusiveChoiceGroup.hpp"
#include "OrluneUI/Kit/ModelStatusCard.hpp"
#include "Orlune_Vesk/Settings/SettingsPaneView.hpp"
#include "Orlune_Vesk/Settings/SettingsText.hpp"

#include <QComboBox>
#include <QStringList>
#include <QVBoxLayout>

namespace orlune {
namespace {

constexpr const char* kSystemDefault = "__system_default__";

} // namespace

void SettingsPaneView::buildDictationPage(QVBoxLayout* content) {
    QWidget* page = pageContent_;
    std::shared_ptr<SettingsViewModel> model = inputs_.model;
    auto* speech = new SettingsGroup(QStringLiteral("Speech"), page);

    auto* engine = new SettingsExclusiveChoiceRow(
        QStringLiteral("Speech engine"),
        // What holds for every engine here, not a default this machine may not have.
        QStringLiteral("A model that is not installed yet is served by the system speech engine "
                       "meanwhile."),
        model->speechEngineOptions(), std::string(rawValue(model->speechEngine())),
        [model](const std::string& id) {
            if (const auto kind = fromRaw<SpeechEngineKind>(id)) {
                model->setSpeechEngine(*kind);
            }
        });
    engine->group()->setObjectName(QStringLiteral("mac.settings.speechEngine"));
    speech->addRow(engine);
    // The engines this computer cannot run are not offered; the page says why.
    std::vector<std::string> unoffered = model->unofferedEngines();
    if (const auto notice = model->engineFallbackNotice()) {
        unoffered.insert(unoffered.begin(), *notice);
    }
    if (!unoffered.empty()) {
        QStringList lines;
        for (const std::string& line : unoffered) {
            lines << QString::fromStdString(line);
        }
        auto* why =
            new SettingsActionRow(QStringLiteral("Not offered on this computer"),
                                  lines.join(QLatin1Char('\n')), QString(), false, {}, page);
        why->setObjectName(QStringLiteral("mac.settings.unofferedEngines"));
        speech->addRow(why);
    }

    std::vector<SettingsPickerRow::Option> locales;
    for (const std::string& locale : model->supportedLocales()) {
        locales.push_back({locale, QString::fromStdString(locale)});
    }
    auto* language = new SettingsPickerRow(
        QStringLiteral("Dictation language"), model->transcriptionLocale(), std::move(locales),
        [model](const std::string& id) { model->setTranscriptionLocale(id); });
    language->picker()->setObjectName(QStringLiteral("mac.settings.dictationLanguage"));
    speech->addRow(language);

    speech->addRow(permissionRow(page));

    if (model->hasAudioInputs()) {
        std::vector<SettingsPickerRow::Option> inputs{
            {kSystemDefault, QStringLiteral("System Default")}};
        for (const AudioInputDevice& device : model->audioInputDevices()) {
            inputs.push_back({device.id, QString::fromStdString(device.name)});
        }
        auto* microphone = new SettingsPickerRow(
            QStringLiteral("Microphone"), model->selectedAudioInputID().value_or(kSystemDefault),
            std::move(inputs), [model](const std::string& id) {
                if (id == kSystemDefault) {
                    model->setSelectedAudioInputID(std::nullopt);
                } else {
                    model->setSelectedAudioInputID(id);
                }
            });
        microphone->picker()->setObjectName(QStringLiteral("mac.settings.microphone"));
        speech->addRow(microphone);
    }
    content->addWidget(speech);

    if (model->speechEngine() != SpeechEngineKind::online) {
        auto* card = new ModelStatusCard(
            model->selectedEngineAvailability().availability, std::nullopt,
            QStringLiteral("mac.settings.engineStatusCard"), QStringLiteral("mac.settings.engine"),
            [model] { model->requestModelDownload(); }, page);
        content->addWidget(card);
    } else if (inputs_.sections.onlineTranscription) {
        QWidget* section = inputs_.sections.onlineTranscription(page);
        section->setObjectName(QStringLiteral("api-speech"));
        content->addWidget(section);
    }
}

QWidget* SettingsPaneView::permissionRow(QWidget* parent) {
    const DictationPermission permission =
        inputs_.permissions ? inputs_.permissions->permission() : DictationPermission::authorized;
    QWidget* row = nullptr;
    switch (permission) {
    // The desktop asks no permission of its own: what is named is whether a microphone answers.
    case DictationPermission::authorized:
        row = new SettingsValueRow(QStringLiteral("Sound input"), QStringLiteral("Available"),
                                   parent);
        break;
    case DictationPermission::undetermined:
        row = new SettingsValueRow(QStringLiteral("Sound input"), QStringLiteral("Checking\u2026"),
                                   parent);
        break;
    case DictationPermission::microphoneDenied:
    case DictationPermission::speechDenied: {
        const bool microphone = permission == DictationPermission::microphoneDenied;
        // Only where this desktop has something that fixes it: never a dead button.
        const std::optional<std::string> opens =
            inputs_.privacySettings.actionTitle ? inputs_.privacySettings.actionTitle(permission)
                                                : std::nullopt;
        auto* action = new SettingsActionRow(
            microphone ? QStringLiteral("Sound input") : QStringLiteral("Speech recognition"),
            microphone ? QStringLiteral("No sound server answers, or none offers a microphone: "
                                        "recording needs one.")
                       : QStringLiteral("The system speech engine cannot run here."),
            // The button names what it opens ("Open Sound Settings").
            opens ? QString::fromStdString(*opens) : QString(), false,
            [this] {
                // The permission of the moment of the press.
                const DictationPermission now = inputs_.permissions
                                                    ? inputs_.permissions->permission()
                                                    : DictationPermission::microphoneDenied;
                if (inputs_.privacySettings.open) {
                    inputs_.privacySettings.open(now);
                }
            },
            parent);
        if (action->button() != nullptr) {
            action->button()->setObjectName(QStringLiteral("mac.settings.openPrivacySettings"));
        }
        row = action;
        break;
    }
    }
    row->setObjectName(QStringLiteral("mac.settings.permissions"));
    return row;
}

} // namespace orlune
