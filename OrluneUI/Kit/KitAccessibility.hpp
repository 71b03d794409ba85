#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace orlune {

// How a kit widget appears to assistive technology, read through QAccessible (and from there by
// Qt's AT-SPI bridge): identifier → objectName, label → accessibleName, hint →
// accessibleDescription, plus a value text, the selected state, hidden elements and elements
// that combine their children into one. GUI thread.
class KitAccessibility {
public:
    static void setIdentifier(QWidget* widget, const QString& identifier);
    static void setLabel(QWidget* widget, const QString& label);
    static void setHint(QWidget* widget, const QString& hint);
    static void setValue(QWidget* widget, const QString& value);
    static void setSelected(QWidget* widget, bool selected);
    static void setRole(QWidget* widget, QAccessible::Role role);
    // A hidden widget is left out of its parent's children (decorative symbols).
    static void setHidden(QWidget* widget, bool hidden);
    // A combined widget is one element: its children are not reported separately, and pressing
    // it presses the first button inside it.
    static void setCombined(QWidget* widget, bool combined);

    // Installs the accessible interface of kit widgets; idempotent.
    static void install();
};

} // namespace orlune
