#pragma once

#include "OrluneUI/Kit/Appearance.hpp"

#include <string_view>

class QAction;
class QMenu;
class QWidget;

namespace orlune {

// The platform's own widgets (pop-up menus, dialogs, their fields and push buttons) drawn in the
// kit's colours for an appearance, so that they match the view that opened them and not only
// the desktop's palette: the surface behind, the primary text, the muted surface under a
// hovered entry, and each menu entry's symbol tinted to match. GUI thread.
class PlatformLook {
public:
    // Gives a menu entry the symbol `name`, drawn by applyToMenu().
    static void setSymbol(QAction* action, std::string_view name);
    // Colours `menu` and every submenu inside it.
    static void applyToMenu(QMenu* menu, Appearance appearance);
    // Colours `widget` and the platform widgets inside it.
    static void applyToWidget(QWidget* widget, Appearance appearance);
};

} // namespace orlune
