#include "Orlune_Vesk/Panes/Common/PaneCanvas.hpp"

#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"

#include <QEvent>
#include <QPainter>

namespace orlune {

PaneCanvas::PaneCanvas(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaneCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), OrluneColors::background.resolve(KitEnvironment::appearance(this)));
}

bool PaneCanvas::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        update();
    }
    return QWidget::event(event);
}

} // namespace orlune
