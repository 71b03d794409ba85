// The global shortcut page: the switch, and while it is on the recorder, whether text can be
// delivered into other applications, and toggle or hold.

#include "Core/Async/Handle.hpp"
#include "Core/Base/RawEnum.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneUI/Kit/ExclusiveChoiceGroup.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "Orlune_Vesk/Settings/SettingsPaneView.hpp"
#include "Orlune_Vesk/Settings/ShortcutRecorderRow.hpp"

#include <QVBoxLayout>

namespace orlune {

void SettingsPaneView::buildShortcutPage(QVBoxLayout* content) {
    QWidget* page = pageContent_;
    std::shared_ptr<SettingsViewModel> model = inputs_.model;
    GlobalHotkeySettings& hotkey = model->globalHotkey();
    auto* group = new SettingsGroup(QStringLiteral("Global dictation"), page);
    auto* use = new SettingsToggleRow(
        QStringLiteral("Use shortcut in any app"),
        QStringLiteral("Record, polish, and insert into the field that was focused when you "
                       "started."),
        Binding<bool>{[model] { return model->globalHotkey().enabled(); },
                      [model](const bool& on) { model->globalHotkey().setEnabled(on); }});
    use->toggle()->setObjectName(QStringLiteral("mac.settings.useShortcut"));
    group->addRow(use);

    if (!hotkey.enabled()) {
        // The recorder goes with its row; switching on again makes a new one.
        recorder_.reset();
        content->addWidget(group);
        return;
    }
    if (!recorder_) {
        recorder_ = std::make_unique<HotKeyRecorder>(inputs_.shortcutGrab);
    }
    auto* recorderRow = new ShortcutRecorderRow(hotkey, recorder_.get());
    recorderRow->setObjectName(QStringLiteral("mac.settings.shortcutRecorder"));
    group->addRow(recorderRow);
    group->addRow(accessibilityRow(page));

    std::vector<ExclusiveChoiceOption> modes{
        {std::string(rawValue(RecordingTriggerMode::toggle)), "Press to start or stop",
         "Hands-free after the first press.", std::nullopt, true, std::nullopt},
        {std::string(rawValue(RecordingTriggerMode::hold)), "Hold to talk",
         "Release to polish and insert.", std::nullopt, true, std::nullopt},
    };
    auto* trigger = new SettingsExclusiveChoiceRow(
        QStringLiteral("Trigger"), std::nullopt, std::move(modes),
        hotkey.triggerMode() == RecordingTriggerMode::hold ? "hold" : "toggle",
        [model](const std::string& id) {
            if (const auto mode = fromRaw<RecordingTriggerMode>(id)) {
                model->globalHotkey().setTriggerMode(*mode);
            }
        });
    trigger->group()->setObjectName(QStringLiteral("mac.settings.trigger"));
    group->addRow(trigger);
    content->addWidget(group);
}

QWidget* SettingsPaneView::accessibilityRow(QWidget* parent) {
    // Read again for every build of the row; the page is built anew only when it changed.
    if (Executor* reader = KitEnvironment::executor(this); inputs_.accessibilityEnabled && reader) {
        spawn(*reader, readAccessibilityEnabled(QPointer<SettingsPaneView>(this)));
    }
    QWidget* row = nullptr;
    if (accessibilityTrusted_ && accessibilityEnabled_ && inputs_.turnOffAccessibility) {
        // On for the whole desktop, not for Orlune alone: said here, with the way back.
        auto* action = new SettingsActionRow(
            QStringLiteral("Typing into other apps"),
            QStringLiteral("On. The desktop's accessibility is on, so every program on this "
                           "desktop can read the text fields of the apps you open, not only "
                           "Orlune."),
            QStringLiteral("Turn Off Accessibility\u2026"), false,
            [this] {
                if (Executor* executor = KitEnvironment::executor(this)) {
                    spawn(*executor, askTurningAccessibilityOff(QPointer<SettingsPaneView>(this)));
                }
            },
            parent);
        action->button()->setObjectName(QStringLiteral("mac.settings.turnOffAccessibility"));
        row = action;
    } else if (accessibilityTrusted_) {
        row = new SettingsValueRow(QStringLiteral("Typing into other apps"), QStringLiteral("On"),
                                   parent);
    } else {
        auto* action = new SettingsActionRow(
            QStringLiteral("Typing into other apps"),
            QStringLiteral("Turn on the desktop's accessibility to paste dictation into other apps "
                           "automatically. Your text is already copied \u2014 paste it with "
                           "Ctrl+V."),
            QStringLiteral("Turn On Accessibility\u2026"), false,
            [this] {
                if (Executor* executor = KitEnvironment::executor(this)) {
                    spawn(*executor, askAccessibility(QPointer<SettingsPaneView>(this)));
                }
            },
            parent);
        action->button()->setObjectName(QStringLiteral("mac.settings.requestAccessibility"));
        row = action;
    }
    row->setObjectName(QStringLiteral("mac.settings.autoInsertPermission"));
    return row;
}

Task<void> SettingsPaneView::askAccessibility(QPointer<SettingsPaneView> pane) {
    if (!pane || !pane->inputs_.requestAccessibility) {
        if (pane) {
            pane->refreshAccessibilityTrust();
        }
        co_return;
    }
    auto request = pane->inputs_.requestAccessibility;
    [[maybe_unused]] const AccessibilitySwitch::Result result = co_await request(pane.data());
    if (pane) {
        pane->refreshAccessibilityTrust();
    }
}

Task<void> SettingsPaneView::askTurningAccessibilityOff(QPointer<SettingsPaneView> pane) {
    if (!pane || !pane->inputs_.turnOffAccessibility) {
        co_return;
    }
    auto request = pane->inputs_.turnOffAccessibility;
    [[maybe_unused]] const AccessibilitySwitch::Result result = co_await request(pane.data());
    if (pane) {
        pane->refreshAccessibilityTrust();
    }
}

} // namespace orlune
