#include "OrluneUI/Kit/FocusRing.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace orlune {

class FocusRing::Overlay final : public QWidget {
public:
    Overlay(FocusRing* ring, QWidget* parent)
        : QWidget(parent)
        , ring_(ring) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setProperty("orlune.decoration", true);
        // Only drawn: no element of its own, whatever widget it lies in.
        KitAccessibility::setHidden(this, true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor color = ring_->color();
        if (color.alpha() == 0) {
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = KitShapes::strokeInside(QRectF(rect()), FocusRing::kWidth);
        p.setPen(QPen(color, FocusRing::kWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(KitShapes::roundedRect(box, ring_->cornerRadius()));
    }

private:
    FocusRing* ring_;
};

FocusRing::FocusRing(QWidget* control, double cornerRadius, double inset)
    : QObject(control)
    , control_(control)
    , radius_(cornerRadius)
    , inset_(inset) {
    control_->installEventFilter(this);
    place();
}

FocusRing::~FocusRing() {
    delete overlay_.data();
}

void FocusRing::setShape(std::function<QRectF(const QRectF& controlRect)> shape) {
    shape_ = std::move(shape);
    place();
}

void FocusRing::followFocusOf(QWidget* inner) {
    inner_ = inner;
    inner->installEventFilter(this);
    place();
}

void FocusRing::setColor(std::optional<KitColor> color) {
    color_ = color;
    place();
}

bool FocusRing::isShowing() const {
    return control_->hasFocus() || (inner_ != nullptr && inner_->hasFocus()) ||
           KitEnvironment::simulatedFocus(control_);
}

QColor FocusRing::color() const {
    if (!isShowing()) {
        return Qt::transparent;
    }
    return color_.value_or(OrluneColors::info).resolve(KitEnvironment::appearance(control_));
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inner_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        place();
    }
    if (watched == control_) {
        switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            place();
            break;
        default:
            if (event->type() == KitEnvironment::changedEventType()) {
                place();
            }
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

QRect FocusRing::area() const {
    if (shape_) {
        const QRectF drawn = shape_(QRectF(QPointF(0, 0), QSizeF(control_->size())));
        const QRectF inParent = drawn.translated(QPointF(control_->pos()));
        return inParent.adjusted(-kOffset, -kOffset, kOffset, kOffset).toAlignedRect();
    }
    const int m = static_cast<int>(kOffset - inset_);
    return control_->geometry().adjusted(-m, -m, m, m);
}

QRect FocusRing::drawnArea() const {
    const QWidget* parent = control_->parentWidget();
    return parent != nullptr ? area().intersected(parent->rect()) : area();
}

void FocusRing::place() {
    QWidget* parent = control_->parentWidget();
    if (parent == nullptr) {
        delete overlay_.data();
        return;
    }
    if (overlay_ == nullptr || overlay_->parentWidget() != parent) {
        delete overlay_.data();
        overlay_ = new Overlay(this, parent);
    }
    overlay_->setGeometry(drawnArea());
    overlay_->setVisible(control_->isVisible());
    overlay_->raise();
    overlay_->update();
}

} // namespace orlune
