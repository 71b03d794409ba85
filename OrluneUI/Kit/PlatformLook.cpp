#include "OrluneUI/Kit/PlatformLook.hpp"

#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <string>

namespace orlune {
namespace {

constexpr const char* kSymbol = "orlune.symbol";

QPalette kitPalette(QPalette palette, Appearance appearance) {
    const QColor surface = OrluneColors::surface.resolve(appearance);
    const QColor text = OrluneColors::textPrimary.resolve(appearance);
    const QColor faint = OrluneColors::textTertiary.resolve(appearance);
    palette.setColor(QPalette::Window, surface);
    palette.setColor(QPalette::Base, OrluneColors::background.resolve(appearance));
    palette.setColor(QPalette::Button, OrluneColors::surfaceMuted.resolve(appearance));
    palette.setColor(QPalette::Highlight, OrluneColors::surfaceMuted.resolve(appearance));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text,
                                               QPalette::ButtonText, QPalette::HighlightedText}) {
            palette.setColor(group, role, text);
        }
    }
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, faint);
    }
    palette.setColor(QPalette::PlaceholderText, faint);
    return palette;
}

} // namespace

void PlatformLook::setSymbol(QAction* action, std::string_view name) {
    action->setProperty(kSymbol,
                        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

void PlatformLook::applyToMenu(QMenu* menu, Appearance appearance) {
    menu->setPalette(kitPalette(menu->palette(), appearance));
    menu->setFont(OrluneFonts::subheadline());
    const QColor text = OrluneColors::textPrimary.resolve(appearance);
    for (QAction* action : menu->actions()) {
        const QString symbol = action->property(kSymbol).toString();
        if (!symbol.isEmpty()) {
            action->setIcon(QIcon(OrluneSymbols::pixmap(symbol.toStdString(), OrluneIconSize::sm,
                                                        OrluneIconWeight::standard, text,
                                                        menu->devicePixelRatioF())));
        }
        if (QMenu* sub = action->menu()) {
            applyToMenu(sub, appearance);
        }
    }
}

void PlatformLook::applyToWidget(QWidget* widget, Appearance appearance) {
    // A palette set on the widget reaches the children that have none of their own.
    widget->setPalette(kitPalette(widget->palette(), appearance));
}

} // namespace orlune
