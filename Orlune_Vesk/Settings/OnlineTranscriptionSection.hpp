#pragma once

#include "Core/Async/Subscription.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "Orlune_Vesk/Settings/SecureFieldRow.hpp"
#include "Orlune_Vesk/Settings/SettingsRowKit.hpp"

#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

namespace orlune {

class KitButton;
class KitLabel;
class OnlineTranscriptionSettings;
class SymbolView;
class TranscriptionConnectionTestRow;

// The "API speech" group in which online transcription is set up: the provider, the notice
// (and the Azure hint), endpoint, model, the API key, the connection settings (API version for
// Azure, the time-out), the last key error, the configuration's status and the connection test.
// Everything is read from and written to the settings object; the group keeps only what the
// screen needs (the open disclosure, the typed key inside its row).
//
// It is long-lived: the pane moves the same widget between rebuilt pages, so it follows the
// settings itself and redraws its rows in place once per turn of the event loop. Only the key
// row is made anew, when the credential account (or, without one, the provider) changes, which
// drops a key typed for the old account. Save and Clear act on the configuration of the last
// draw; an edit that moves to another account disables Save until the row is rebuilt. While on
// screen it keeps the key state of the current account fresh; leaving the screen cancels that
// and the connection test, and drops the unsaved-key mark. GUI thread.
class OnlineTranscriptionSection final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kAzureEndpointPlaceholder =
        "https://your-resource.cognitiveservices.azure.com";
    static constexpr const char* kOpenAIEndpointPlaceholder = "https://api.openai.com/v1";
    static constexpr const char* kKeySubtitle =
        "Stored in this device\u2019s keyring for this provider and server. Not synced.";
    static constexpr double kTimeoutMinimum = 5;
    static constexpr double kTimeoutMaximum = 600;
    static constexpr double kTimeoutStep = 5;

    explicit OnlineTranscriptionSection(std::shared_ptr<OnlineTranscriptionSettings> model,
                                        QWidget* parent = nullptr);
    ~OnlineTranscriptionSection() override;

    // "Timeout: 120 seconds", the number in the locale's format (no decimals when whole).
    static QString timeoutText(double seconds);
    // The key row's identity: the credential account, or the provider's raw value without one.
    static std::string keyRowIdentity(const OnlineTranscriptionConfiguration& configuration);

    // Draws what the settings hold now (normally once per turn after a change).
    void draw();

    SettingsGroup* group() const { return group_; }
    QComboBox* providerPicker() const { return provider_; }
    KitLabel* notice() const { return notice_; }
    KitLabel* azureHint() const { return azureHint_; }
    QLineEdit* endpointField() const;
    QLineEdit* deploymentField() const;
    SecureFieldRow* keyRow() const { return keyRow_; }
    KitButton* disclosure() const { return disclosure_; }
    QWidget* connectionSettings() const { return connectionSettings_; }
    SettingsTextFieldRow* apiVersionRow() const { return apiVersion_; }
    KitLabel* timeoutLabel() const { return timeoutLabel_; }
    SettingsPushButton* timeoutDecrease() const { return decrease_; }
    SettingsPushButton* timeoutIncrease() const { return increase_; }
    QWidget* errorRow() const { return errorRow_; }
    KitLabel* errorLabel() const { return errorLabel_; }
    SettingsValueRow* statusRow() const { return status_; }
    QWidget* testChrome() const { return testChrome_; }
    TranscriptionConnectionTestRow* testRow() const { return testRow_; }

protected:
    bool event(QEvent* event) override;

private:
    struct RefreshState;

    // The desktop's look of the fields and the picker in the current appearance, also for the
    // rows made after the page applied it.
    void applyLook();

    void changed();
    void scheduleDraw();
    void captureConfiguration();
    void rebuildKeyRow(const OnlineTranscriptionConfiguration& configuration);
    SecureFieldRow::Inputs keyInputs(const OnlineTranscriptionConfiguration& configuration,
                                     bool canSave) const;
    void appeared();
    void restartRefresh();
    void stepTimeout(double delta);

    std::shared_ptr<OnlineTranscriptionSettings> model_;
    std::shared_ptr<RefreshState> refresh_;
    SettingsGroup* group_ = nullptr;
    QComboBox* provider_ = nullptr;
    QWidget* noticeRow_ = nullptr;
    KitLabel* notice_ = nullptr;
    KitLabel* azureHint_ = nullptr;
    SettingsTextFieldRow* endpoint_ = nullptr;
    SettingsTextFieldRow* deployment_ = nullptr;
    SecureFieldRow* keyRow_ = nullptr;
    std::string keyRowIdentity_;
    // The account moved since the key row was made, or since the key state was last read.
    bool keyRowStale_ = false;
    bool refreshStale_ = false;
    KitButton* disclosure_ = nullptr;
    QWidget* connectionSettings_ = nullptr;
    SettingsTextFieldRow* apiVersion_ = nullptr;
    KitLabel* timeoutLabel_ = nullptr;
    SettingsPushButton* decrease_ = nullptr;
    SettingsPushButton* increase_ = nullptr;
    QWidget* errorRow_ = nullptr;
    KitLabel* errorLabel_ = nullptr;
    SettingsValueRow* status_ = nullptr;
    QWidget* testChrome_ = nullptr;
    TranscriptionConnectionTestRow* testRow_ = nullptr;
    bool drawQueued_ = false;
    std::vector<Subscription> observations_;
};

} // namespace orlune
