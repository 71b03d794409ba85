#pragma once

#include "Core/Async/Subscription.hpp"
#include "Orlune_Vesk/Settings/HotKeyRecorder.hpp"
#include "Orlune_Vesk/Settings/SettingsRowKit.hpp"

#include <QPointer>
#include <vector>

namespace orlune {

class GlobalHotkeySettings;
class KitLabel;
class SymbolView;

// The shortcut as a keycap that records a new one when clicked, the reason a press was
// refused, and how the shortcut's registration went. The row only captures and hands over:
// the settings validate, store and (through their change callback) register it. When the
// desktop refuses the new shortcut's grab, the working one is put back and the capture goes on
// with the desktop's reason shown. GUI thread; the settings and the recorder outlive the row.
class ShortcutRecorderRow final : public SettingsRowChrome {
    Q_OBJECT

public:
    static constexpr const char* kCapturingTitle = "Type shortcut\u2026";

    ShortcutRecorderRow(GlobalHotkeySettings& settings, HotKeyRecorder* recorder,
                        QWidget* parent = nullptr);
    ~ShortcutRecorderRow() override;

    SettingsPushButton* keycap() const { return keycap_; }
    // Hidden while there is no refusal to show.
    QWidget* messageLine() const { return messageLine_; }
    KitLabel* message() const { return message_; }
    KitLabel* status() const { return status_; }

    // The status line's text for the settings' registration.
    static QString statusText(const GlobalHotkeySettings& settings);

private:
    void refresh();
    HotKeyRecorder::Refusal capture(const RecordingShortcut& shortcut);

    GlobalHotkeySettings* settings_;
    QPointer<HotKeyRecorder> recorder_;
    SettingsPushButton* keycap_;
    QWidget* messageLine_;
    KitLabel* message_;
    SymbolView* statusSymbol_;
    KitLabel* status_;
    std::vector<Subscription> observations_;
};

} // namespace orlune
