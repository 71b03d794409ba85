#include "Orlune_Vesk/Settings/SettingsPaneMount.hpp"

#include "Orlune_Vesk/Panes/PaneContext.hpp"
#include "Orlune_Vesk/Settings/SettingsPaneAppInputs.hpp"

namespace orlune {

QWidget* makeSettingsPane(const PaneContext& context, QWidget* parent) {
    SettingsPaneInputs inputs = SettingsPaneAppInputs::make(
        context.model, context.permissions,
        ShortcutGrabPause{.pause = context.pauseShortcut, .resume = context.resumeShortcut});
    if (context.openCleanupInfo) {
        inputs.onOpenCleanupInfo = [open = context.openCleanupInfo](QWidget*) { open(); };
    }
    return new SettingsPaneView(std::move(inputs), parent);
}

} // namespace orlune
