#pragma once

#include <QAccessible>
#include <QString>
#include <optional>

class QWidget;

namespace orlune {

// How a kit widget appears to assistive technology, read through QAccessible (and from there by
// Qt's AT-SPI bridge): identifier → objectName, label → accessibleName, hint →
// accessibleDescription, plus a value text, the selected and checked states, hidden elements and
// elements that combine their children into one. The kit stands in only for what it draws
// itself (plain widgets and buttons); a Qt field, combo box, list, dialog or window keeps Qt's
// own interface, whatever the kit sets on it. The one exception is a field that masks what is
// typed: it is read by its name and nothing of its text, not even its length (decided when it is
// first read, so its echo mode is set before it shows). GUI thread.
class KitAccessibility {
public:
    static void setIdentifier(QWidget* widget, const QString& identifier);
    static void setLabel(QWidget* widget, const QString& label);
    static void setHint(QWidget* widget, const QString& hint);
    static void setValue(QWidget* widget, const QString& value);
    // Tells listeners of the change, as Qt's own controls do.
    static void setSelected(QWidget* widget, bool selected);
    // A checkable element (a radio button whose owner marks the choice) and whether it is
    // checked; a checkable Qt button reports its own state without this.
    static void setChecked(QWidget* widget, bool checked);
    // An element that shows and hides a part (a disclosure): expandable, and expanded while
    // open; read so instead of as a checked button.
    static void setExpanded(QWidget* widget, bool expanded);
    static void setRole(QWidget* widget, QAccessible::Role role);
    // The role set with setRole, else none.
    static std::optional<QAccessible::Role> role(const QWidget* widget);
    // A hidden widget is left out of its parent's children (decorative symbols).
    static void setHidden(QWidget* widget, bool hidden);
    // A combined widget is one element: its children are not reported separately, and pressing
    // it presses the first button inside it.
    static void setCombined(QWidget* widget, bool combined);

    // Whether the kit's interface stands for `widget`: it is marked and no Qt class with an
    // interface of its own lies between it and the plain widget or button it is drawn on.
    static bool standsFor(const QWidget* widget);

    // Installs the accessible interface of kit widgets; idempotent.
    static void install();
};

} // namespace orlune
