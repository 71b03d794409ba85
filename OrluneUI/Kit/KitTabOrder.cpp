#include "OrluneUI/Kit/KitTabOrder.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"

#include <QLayout>
#include <QWidget>
#include <algorithm>

namespace orlune {
namespace {

bool isStop(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) != 0 ||
           KitAccessibility::role(widget) == QAccessible::RadioButton;
}

void collect(QWidget* widget, std::vector<QWidget*>& stops, bool root);

void collectLayout(QLayout* layout, std::vector<QWidget*>& stops, std::vector<QWidget*>& placed) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* child = item->widget()) {
            placed.push_back(child);
            collect(child, stops, false);
        } else if (QLayout* inner = item->layout()) {
            collectLayout(inner, stops, placed);
        }
    }
}

void collect(QWidget* widget, std::vector<QWidget*>& stops, bool root) {
    // Another window (a sheet, a menu) has a Tab order of its own.
    if (widget->isWindow() && !root) {
        return;
    }
    if (isStop(widget) && !widget->isWindow()) {
        stops.push_back(widget);
    }
    std::vector<QWidget*> placed;
    if (QLayout* layout = widget->layout()) {
        collectLayout(layout, stops, placed);
    }
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (std::find(placed.begin(), placed.end(), child) == placed.end()) {
            collect(child, stops, false);
        }
    }
}

} // namespace

std::vector<QWidget*> KitTabOrder::stops(QWidget* root) {
    std::vector<QWidget*> out;
    collect(root, out, true);
    return out;
}

void KitTabOrder::follow(const std::vector<QWidget*>& chain) {
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
}

void KitTabOrder::followLayout(QWidget* root) {
    follow(stops(root));
}

} // namespace orlune
