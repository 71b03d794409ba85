#pragma once

#include "Core/Async/Task.hpp"
#include "Orlune_Vesk/Settings/SettingsRowKit.hpp"

#include <QPointer>
#include <functional>
#include <optional>
#include <string>

class QLineEdit;

namespace orlune {

class KitLabel;

// The row in which an API key is typed or pasted. It never receives or shows a stored key: the
// caller says only whether one is stored and whether a save runs, and gives the operations that
// store and remove it (the section's keyring vault). The typed text is the row's own, masked and
// never on the accessibility bus (SecureKeyField); Save hands it over exactly as typed, and the
// field empties after a successful save only if nothing was typed meanwhile. A failed save keeps
// the text and shows nothing here: the section owns the error text. GUI thread; the operations
// run as tasks on the row's executor.
class SecureFieldRow final : public SettingsRowChrome {
    Q_OBJECT

public:
    struct Inputs {
        QString title;
        std::optional<QString> subtitle;
        bool isConfigured = false;
        bool isSaving = false;
        // The caller's own precondition for saving.
        bool canSave = true;
        // Stores the key; true when stored.
        std::function<Task<bool>(std::string)> onSave;
        // Removes the stored key; the result is not used.
        std::function<Task<bool>()> onClear;
        // Whether the field holds text, on every change and when the row leaves the screen.
        std::function<void(bool)> onInputChange;
    };

    static constexpr const char* kConfiguredPlaceholder = "Saved key - enter to replace";
    static constexpr const char* kEmptyPlaceholder = "Paste API key";

    explicit SecureFieldRow(Inputs inputs, QWidget* parent = nullptr);
    // New values from the caller; the typed text stays.
    void update(Inputs inputs);

    QLineEdit* field() const { return field_; }
    SettingsPushButton* saveButton() const { return save_; }
    // Shown only while a key is stored.
    SettingsPushButton* clearButton() const { return clear_; }
    // Shown only while a save runs.
    QWidget* savingLine() const { return saving_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void pressSave();
    void pressClear();
    static Task<void> runSave(QPointer<SecureFieldRow> row,
                              std::function<Task<bool>(std::string)> onSave, std::string text);
    static Task<void> runClear(std::function<Task<bool>()> onClear);

    Inputs inputs_;
    QLineEdit* field_;
    SettingsPushButton* save_;
    SettingsPushButton* clear_;
    QWidget* saving_;
};

} // namespace orlune
