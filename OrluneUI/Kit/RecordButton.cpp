#include "OrluneUI/Kit/RecordButton.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace orlune {

void RecordPulse::update(bool recording, bool reduceMotion, Executor::TimePoint now) {
    recording_ = recording;
    if (recording && !reduceMotion) {
        pulse_.set(1);
        pulse_.animateTo(1.06, OrluneMotion::pulse(), now);
        return;
    }
    pulse_.animateTo(1, OrluneMotion::unlessReduced(OrluneMotion::standard(), reduceMotion), now);
}

double RecordPulse::scaleAt(Executor::TimePoint now) const {
    // The scale needs the recording state too: an idle button never breathes visibly.
    return recording_ ? pulse_.valueAt(now) : 1.0;
}

bool RecordPulse::isBreathing(Executor::TimePoint now) const {
    return recording_ && pulse_.isAnimating(now);
}

RecordButton::RecordButton(State state, std::function<void()> action, QWidget* parent)
    : KitButton(parent)
    , state_(state) {
    setAction(std::move(action));
    setFocusRing(OrluneRadius::pill, kMargin);
    setFixedSize(sizeHint());
    KitShadow::apply(this, OrluneShadow::floating);
    setState(state);
}

void RecordButton::setState(State state) {
    const bool changed = state != state_;
    state_ = state;
    KitAccessibility::setLabel(this, state == State::recording ? QStringLiteral("Stop recording")
                                                               : QStringLiteral("Start recording"));
    if (changed) {
        updatePulse();
    }
    update();
}

QSize RecordButton::sizeHint() const {
    const int side = static_cast<int>(OrluneSize::recordButton + 2 * kMargin);
    return QSize(side, side);
}

void RecordButton::environmentChanged() {
    updatePulse();
}

void RecordButton::showEvent(QShowEvent* event) {
    updatePulse();
    KitButton::showEvent(event);
}

void RecordButton::updatePulse() {
    pulse_.update(state_ == State::recording, reduceMotion(), KitEnvironment::now(this));
    update();
}

void RecordButton::paintButton(QPainter& p, const QRectF& rect) {
    const auto now = KitEnvironment::now(this);
    const double s = pulse_.scaleAt(now);
    p.translate(rect.center());
    p.scale(s, s);
    p.translate(-rect.center());
    QPainterPath circle;
    circle.addEllipse(rect.adjusted(kMargin, kMargin, -kMargin, -kMargin));
    p.fillPath(circle, resolve(OrluneColors::textPrimary));
    if (state_ == State::recording) {
        const double side = OrluneSize::stopSquare;
        const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
        p.fillPath(KitShapes::roundedRect(square, OrluneRadius::sm),
                   resolve(OrluneColors::background));
    } else {
        OrluneSymbols::paint(p, rect, "mic.fill", OrluneIconSize::xxl, OrluneIconWeight::standard,
                             resolve(OrluneColors::background));
    }
    if (pulse_.isBreathing(now)) {
        QTimer::singleShot(33, this, qOverload<>(&QWidget::update));
    }
}

} // namespace orlune
