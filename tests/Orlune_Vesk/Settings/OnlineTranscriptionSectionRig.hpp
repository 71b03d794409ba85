#pragma once

#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"
#include "Orlune_Vesk/Settings/OnlineTranscriptionSection.hpp"
#include "Orlune_Vesk/Settings/SettingsSectionSlot.hpp"
#include "tests/Orlune_Vesk/Settings/SettingsPaneRig.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>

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

    // Runs the clock's ready work and the event loop until `done` holds, for answers that come
    // from a real server on another thread; false after ten seconds without it.
    bool waitUntil(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            window.executor.runUntilIdle();
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        settle();
        return true;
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

// A credential store that keeps keys in memory and can refuse every write, as a locked keyring
// does.
class RefusingCredentialStore final : public SecureCredentialStore {
public:
    bool refuses = false;

    std::optional<std::string> read(const std::string& account) const override {
        const auto it = keys_.find(account);
        return it == keys_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void write(const std::optional<std::string>& value, const std::string& account) override {
        (void)writeVerified(value, account);
    }
    bool writeVerified(const std::optional<std::string>& value,
                       const std::string& account) override {
        if (refuses) {
            return false;
        }
        if (!value || value->empty()) {
            keys_.erase(account);
        } else {
            keys_[account] = *value;
        }
        return true;
    }

private:
    std::map<std::string, std::string> keys_;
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
