#pragma once

#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"
#include "Orlune_Vesk/Settings/OnlineTranscriptionSection.hpp"
#include "Orlune_Vesk/Settings/SettingsSectionSlot.hpp"
#include "tests/Orlune_Vesk/Settings/SettingsPaneRig.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace orlune::settingspanetest {

// The API speech section alone in a shown window on the rig's clock, over the real online
// transcription settings (in-memory keys unless the test gives the keyring's).
struct SectionRig {
    test::Window window{640, 1500};
    SettingsModelRig settings;
    std::shared_ptr<OnlineTranscriptionSettings> model;
    OnlineTranscriptionSection* section = nullptr;

    explicit SectionRig(std::shared_ptr<SecureCredentialStore> keys =
                            std::make_shared<InMemorySecureCredentialStore>())
        : settings(window.executor, std::move(keys))
        , model(settings.transcription()) {
        auto* layout = new QVBoxLayout(&window.root);
        layout->setContentsMargins(28, 28, 28, 28);
        section = new OnlineTranscriptionSection(model, &window.root);
        layout->addWidget(section);
        layout->addStretch(1);
        window.show();
        settle();
    }
    ~SectionRig() {
        delete section;
        section = nullptr;
        window.executor.runUntilIdle();
    }

    void settle() {
        for (int pass = 0; pass < 4; ++pass) {
            window.executor.runUntilIdle();
            QApplication::processEvents();
        }
        window.executor.runUntilIdle();
    }

    // Types into a field as the user does, then lets the section redraw.
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        QTest::keyClicks(field, text);
        settle();
    }
    void replace(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        settle();
    }
    void click(QWidget* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // The rows of the group's card that are shown, top to bottom.
    std::vector<QWidget*> shownRows() const {
        std::vector<QWidget*> rows;
        QLayout* layout = section->group()->card()->layout();
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* row = layout->itemAt(i)->widget();
            if (row != nullptr && !row->isHidden()) {
                rows.push_back(row);
            }
        }
        return rows;
    }
};

// A pane whose dictation page places the section through its slot, with online speech chosen.
inline PaneRig::Setup withSpeechSection(std::optional<SettingsLanding> landing = std::nullopt) {
    return {.landing = landing, .configure = [](SettingsPaneInputs& in) {
                const auto transcription = std::dynamic_pointer_cast<OnlineTranscriptionSettings>(
                    in.model->onlineTranscription());
                in.sections.onlineTranscription =
                    SettingsSectionSlot::input([transcription](QWidget* parent) {
                        return new OnlineTranscriptionSection(transcription, parent);
                    });
                in.model->setSpeechEngine(SpeechEngineKind::online);
            }};
}

} // namespace orlune::settingspanetest
