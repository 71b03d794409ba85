#include "OrluneUI/Kit/KitButton.hpp"

#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace orlune {

KitButton::KitButton(QWidget* parent)
    : QAbstractButton(parent) {
    KitAccessibility::setRole(this, QAccessible::Button);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_ && !loading_) {
            action_();
        }
    });
    connect(this, &QAbstractButton::pressed, this, &KitButton::pressedChanged);
    connect(this, &QAbstractButton::released, this, &KitButton::pressedChanged);
}

KitButton::~KitButton() {
    // Before the widget's own teardown, whose hide would ask a subclass's ring shape of a
    // subclass already gone.
    delete ring_;
}

void KitButton::setAction(std::function<void()> action) {
    action_ = std::move(action);
}

void KitButton::setPressStyle(std::optional<PressableButtonStyle> style) {
    style_ = style;
    update();
}

void KitButton::setFocusRing(double cornerRadius, double inset) {
    delete ring_;
    ring_ = new FocusRing(this, cornerRadius, inset);
}

void KitButton::setLoading(bool loading) {
    if (loading_ == loading) {
        return;
    }
    loading_ = loading;
    setEnabled(!loading);
    KitAccessibility::setValue(this, loading ? QStringLiteral("Loading") : QString());
    updateGeometry();
    update();
}

PressableButtonStyle::Look KitButton::look() const {
    if (!style_) {
        return {};
    }
    return style_->look(isDown(), isEnabled(), reduceMotion());
}

double KitButton::drawnScale() const {
    return scale_.valueAt(KitEnvironment::now(this));
}

double KitButton::drawnOpacity() const {
    const double disabled = style_ && !isEnabled() ? 0.55 : 1.0;
    return dim_.valueAt(KitEnvironment::now(this)) * disabled;
}

void KitButton::pressedChanged() {
    const PressableButtonStyle::Look target = look();
    const auto now = KitEnvironment::now(this);
    scale_.animateTo(target.scale, target.animation, now);
    dim_.animateTo(style_ && isDown() ? 0.9 : 1.0, target.animation, now);
    update();
}

Appearance KitButton::appearance() const {
    return KitEnvironment::appearance(this);
}

bool KitButton::reduceMotion() const {
    return KitEnvironment::reduceMotion(this);
}

QColor KitButton::resolve(const KitColor& color, double opacity) const {
    return color.resolve(appearance(), opacity);
}

void KitButton::paintHoverWash(QPainter& painter, const QPainterPath& shape) const {
    if (hovered_) {
        painter.fillPath(shape, resolve(OrluneColors::textPrimary, 0.06));
    }
}

void KitButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = QRectF(rect());
    const double s = drawnScale();
    p.setOpacity(drawnOpacity());
    if (s != 1.0) {
        p.translate(r.center());
        p.scale(s, s);
        p.translate(-r.center());
    }
    paintButton(p, r);
    const auto now = KitEnvironment::now(this);
    if (scale_.isAnimating(now) || dim_.isAnimating(now)) {
        QTimer::singleShot(16, this, qOverload<>(&QWidget::update));
    }
}

void KitButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void KitButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool KitButton::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        environmentChanged();
        update();
        return true;
    }
    return QAbstractButton::event(event);
}

void KitButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        pressedChanged();
    }
    QAbstractButton::changeEvent(event);
}

void KitButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A radio button is chosen by Space and the arrows; Return goes on to the dialog's default.
    const bool radio = KitAccessibility::role(this) == QAccessible::RadioButton;
    if (enter && !radio && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        !event->isAutoRepeat()) {
        if (isEnabled()) {
            click();
        }
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

bool KitButton::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

} // namespace orlune
