#pragma once

#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"
#include "Orlune_Vesk/Settings/SettingsRowKit.hpp"

#include <functional>
#include <optional>

namespace orlune {

class KitLabel;
class SymbolView;

// The Azure OpenAI import row of the API polishing section: "Import Azure settings" with a
// "Choose File..." button, and under it the outcome of the last import when there was one. It
// keeps nothing of its own: the section hands it the settings' last result. GUI thread.
class ImportCredentialsRow final : public SettingsRowChrome {
    Q_OBJECT

public:
    using Result = OnlineCleanupSettings::ImportResult;

    static constexpr const char* kTitle = "Import Azure settings";
    static constexpr const char* kSubtitle =
        "Read the endpoint, deployment and key from a local .env-style file.";
    static constexpr const char* kButtonTitle = "Choose File...";
    static constexpr const char* kNotFoundText =
        "This file needs an Azure OpenAI endpoint, API key and deployment.";
    static constexpr const char* kNotSavedText =
        "The key could not be saved. Unlock this device and try again.";
    // Added after "Imported from <file>" when the import turned polishing online.
    static constexpr const char* kSwitchedOnlineText = "Polishing now uses this API.";

    ImportCredentialsRow(std::optional<Result> result, std::function<void()> onPick,
                         QWidget* parent = nullptr);
    void update(std::optional<Result> result);

    SettingsPushButton* button() const { return button_; }
    // Hidden while there is no result.
    QWidget* outcomeLine() const { return outcomeLine_; }
    KitLabel* outcome() const { return outcome_; }
    SymbolView* outcomeSymbol() const { return outcomeSymbol_; }

    // The outcome's text for `result`.
    static QString outcomeText(const Result& result);

private:
    std::function<void()> onPick_;
    SettingsPushButton* button_;
    QWidget* outcomeLine_;
    SymbolView* outcomeSymbol_;
    KitLabel* outcome_;
};

} // namespace orlune
