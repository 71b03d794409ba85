#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/Subscription.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"
#include "Orlune_Vesk/Settings/CredentialsImportPanel.hpp"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSpinBox;
class QVBoxLayout;

namespace orlune {

class ImportCredentialsRow;
class KitButton;
class KitLabel;
class SecureFieldRow;
class SettingsGroup;
class SettingsTextFieldRow;
class SettingsValueRow;
class TestConnectionRow;

// The "API polishing" group of the Polish & Style page: provider, notes, the Azure import,
// endpoint, model or deployment, the API key, the connection settings, the warnings, the status
// and the connection test, all read from and written to one OnlineCleanupSettings. The widget
// lives across the page's rebuilds (SettingsSectionSlot) and follows the model itself, once per
// event-loop turn, in place: only the key row (per credential account) and the rows that differ
// per provider are made anew, so unsaved typed text goes exactly when the account changes. While
// on screen it re-reads the key state 0.3 s after the account last changed. GUI thread.
class OnlineCleanupSection final : public QWidget {
    Q_OBJECT

public:
    using Presenter = CredentialsImportPanel::Presenter;

    static constexpr const char* kKeySubtitle =
        "Saved in this device's keyring for this provider and server. Not synced.";

    // `presenter` shows the credentials file panel; the real QFileDialog when empty.
    explicit OnlineCleanupSection(std::shared_ptr<OnlineCleanupSettings> model,
                                  QWidget* parent = nullptr, Presenter presenter = {});
    ~OnlineCleanupSection() override;

    // What the import button does: the panel, then the import of the chosen file.
    void pickCredentialsFile();

    SettingsGroup* group() const { return group_; }
    // The rows shown, top to bottom (the connection settings' inner rows not included).
    std::vector<QWidget*> shownRows() const;
    SecureFieldRow* keyRow() const { return keyRow_; }
    TestConnectionRow* testRow() const { return testRow_; }
    // Null while the provider is not Azure OpenAI.
    ImportCredentialsRow* importRow() const { return importRow_; }
    QWidget* connectionSettingsRow() const { return connectionRow_; }
    KitButton* connectionSettingsToggle() const { return disclosure_; }
    // The inner part of the connection settings, hidden while collapsed.
    QWidget* connectionSettingsBody() const { return connectionBody_; }
    QSpinBox* timeoutStepper() const { return stepper_; }
    KitLabel* timeoutLabel() const { return stepperLabel_; }
    QWidget* warningRow() const { return warningRow_; }
    KitLabel* warningLabel() const { return warningText_; }
    QWidget* errorRow() const { return errorRow_; }
    KitLabel* errorLabel() const { return errorText_; }
    SettingsValueRow* statusRow() const { return statusRow_; }
    QWidget* notesRow() const { return notesRow_; }
    // The configuration that Save and Clear act on: the one shown.
    const PolishingAPIConfiguration& shownConfiguration() const { return shown_; }

    // "Timeout: 30 seconds".
    static QString timeoutText(double seconds);

protected:
    bool event(QEvent* event) override;

private:
    struct Refresh;
    struct Row;

    void scheduleUpdate();
    // Brings every row to the model's state, making anew only the keyed rows.
    void showModel();
    void syncKeyRow();
    void buildProviderRows();
    void buildConnectionRow(bool expanded);
    void updateConnectionRow();
    SettingsTextFieldRow* makeEndpointRow(QWidget* parent);
    void replace(Row& row, QWidget* widget);
    // The desktop's fields, pop-up menus and stepper in the kit's colours.
    void applyLook();
    // Tab goes through the rows top to bottom, whichever was made last.
    void orderFocus();

    std::shared_ptr<OnlineCleanupSettings> model_;
    Presenter presenter_;
    std::shared_ptr<Refresh> refresh_;
    std::vector<Subscription> subscriptions_;
    bool updateQueued_ = false;

    // What the shown rows were built for.
    std::optional<PolishingProvider> builtProvider_;
    std::optional<std::string> builtKeyRowKey_;
    PolishingAPIConfiguration shown_;

    SettingsGroup* group_;
    std::vector<std::unique_ptr<Row>> rows_;
    Row* providerSlot_;
    Row* notesSlot_;
    Row* importSlot_;
    Row* endpointSlot_;
    Row* modelSlot_;
    Row* keySlot_;
    Row* connectionSlot_;
    Row* warningSlot_;
    Row* errorSlot_;
    Row* statusSlot_;
    Row* testSlot_;

    QWidget* notesRow_ = nullptr;
    KitLabel* disclosureText_ = nullptr;
    KitLabel* providerNote_ = nullptr;
    ImportCredentialsRow* importRow_ = nullptr;
    SettingsTextFieldRow* endpointRow_ = nullptr;
    SettingsTextFieldRow* modelRow_ = nullptr;
    SettingsTextFieldRow* apiVersionRow_ = nullptr;
    SecureFieldRow* keyRow_ = nullptr;
    QWidget* connectionRow_ = nullptr;
    KitButton* disclosure_ = nullptr;
    QWidget* connectionBody_ = nullptr;
    QSpinBox* stepper_ = nullptr;
    KitLabel* stepperLabel_ = nullptr;
    QWidget* warningRow_ = nullptr;
    KitLabel* warningText_ = nullptr;
    QWidget* errorRow_ = nullptr;
    KitLabel* errorText_ = nullptr;
    SettingsValueRow* statusRow_ = nullptr;
    TestConnectionRow* testRow_ = nullptr;
};

} // namespace orlune
