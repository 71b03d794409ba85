#pragma once

#include "Cleanup/Images/ImageAPIConfiguration.hpp"
#include "Cleanup/Images/ImageProvider.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Subscription.hpp"
#include "Orlune_Vesk/Settings/SettingsRowKit.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

class ImageGenerationSettings;
class KitLabel;
class SecureFieldRow;

// The "Images for diagrams" group of the Polish & Style page: the switch, the provider and its
// endpoint, model (deployment for Azure) and API version, the key, the status and the
// connection test. Everything it shows comes from the image settings and every control calls
// them; its only state of its own is whether the key field holds unsaved text.
//
// A long-lived widget (placed through SettingsSectionSlot): it follows the settings itself and
// updates its rows in place, once per turn of the event loop. The provider picker and the
// provider-dependent rows are made anew when the provider changes; the key row when the key's
// account (or, without one, the provider) changes, which drops what was typed into it. Save
// and clear act on the configuration shown when the section last updated. While on screen it
// re-reads the key state for each account; leaving the screen cancels a running test.
// GUI thread.
class ImageGenerationSection final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kCaption =
        "Generates one small sample, not your text. Provider fees may apply.";

    explicit ImageGenerationSection(std::shared_ptr<ImageGenerationSettings> model,
                                    QWidget* parent = nullptr);
    ~ImageGenerationSection() override;

    // The endpoint field's example for a provider.
    static QString endpointPlaceholder(ImageProvider provider);

    // Applies what changed at once, instead of on the next turn of the loop.
    void updateNow();
    SettingsGroup* group() const { return group_; }

    bool hasUnsavedKey() const { return hasUnsavedKey_; }
    SettingsToggleRow* enabledRow() const { return enabledRow_; }
    SettingsPickerRow* providerRow() const { return providerRow_; }
    SettingsTextFieldRow* endpointRow() const { return endpointRow_; }
    SettingsTextFieldRow* modelRow() const { return modelRow_; }
    // Null unless the provider is Azure OpenAI.
    SettingsTextFieldRow* apiVersionRow() const { return apiVersionRow_; }
    SecureFieldRow* keyRow() const { return keyRow_; }
    // Hidden without a key error.
    KitLabel* keyError() const { return keyError_; }
    SettingsValueRow* statusRow() const { return statusRow_; }
    SettingsPushButton* testButton() const { return testButton_; }
    KitLabel* testCaption() const { return testCaption_; }
    // Hidden without a test result.
    KitLabel* testResult() const { return testResult_; }

private:
    void addRow(QWidget* row);
    QWidget* card() const;

    // What the running tasks need, shared with the presence callbacks, which may run from the
    // destruction of this widget.
    struct Tasks {
        Handle<void> refresh;
        std::optional<std::string> refreshedAccount;
    };

    static void refreshFor(const std::shared_ptr<ImageGenerationSettings>& model, Tasks& tasks,
                           Executor* executor, bool force);
    void scheduleUpdate();
    void buildProviderRows();
    void buildKeyRow();
    void pressTest();
    std::string keyRowIdentity() const;

    std::shared_ptr<ImageGenerationSettings> model_;
    std::shared_ptr<Tasks> tasks_ = std::make_shared<Tasks>();
    bool hasUnsavedKey_ = false;
    bool updateQueued_ = false;
    // The configuration of the last update; save and clear act on it.
    ImageAPIConfiguration shown_;
    std::optional<ImageProvider> builtProvider_;
    std::string keyIdentity_;

    SettingsToggleRow* enabledRow_ = nullptr;
    SettingsPickerRow* providerRow_ = nullptr;
    SettingsTextFieldRow* endpointRow_ = nullptr;
    SettingsTextFieldRow* modelRow_ = nullptr;
    SettingsTextFieldRow* apiVersionRow_ = nullptr;
    SecureFieldRow* keyRow_ = nullptr;
    QWidget* keyErrorLine_ = nullptr;
    KitLabel* keyError_ = nullptr;
    SettingsValueRow* statusRow_ = nullptr;
    SettingsPushButton* testButton_ = nullptr;
    KitLabel* testCaption_ = nullptr;
    KitLabel* testResult_ = nullptr;
    SettingsGroup* group_ = nullptr;
    std::vector<Subscription> observations_;
};

} // namespace orlune
