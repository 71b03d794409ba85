#include "Orlune_Vesk/HUD/HUDStatusOrb.hpp"

#include "OrluneUI/Kit/DisplayFrameClock.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "Orlune_Vesk/HUD/HUDLook.hpp"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace orlune {

using Orb = HUDPillContent::Orb;

HUDStatusOrb::HUDStatusOrb(QWidget* parent)
    : QWidget(parent)
    , frames_(new DisplayFrameClock(this, [this] { update(); })) {
    setObjectName(QStringLiteral("hud.orb"));
    KitAccessibility::setHidden(this, true);
    setFixedSize(kSize, kSize);
}

void HUDStatusOrb::setOrb(Orb orb) {
    if (orb == orb_) {
        return;
    }
    orb_ = orb;
    markStart_.reset();
    if (orb_ == Orb::success) {
        markStart_ = HUDLook::seconds(this);
    }
    refreshClock();
    update();
}

bool HUDStatusOrb::isFrameClockRunning() const {
    return frames_->isRunning();
}

double HUDStatusOrb::arcAngle() const {
    if (KitEnvironment::reduceMotion(this)) {
        return -90;
    }
    return std::fmod(HUDLook::seconds(this) * 300.0, 360.0);
}

double HUDStatusOrb::markSeconds() const {
    return markStart_ ? HUDLook::seconds(this) - *markStart_ : 1e9;
}

double HUDStatusOrb::markScale() const {
    if (KitEnvironment::reduceMotion(this)) {
        return 1;
    }
    // A spring of 0.34 s with a little overshoot, as a damped cosine.
    const double t = std::max(0.0, markSeconds());
    if (t >= 0.6) {
        return 1;
    }
    const double settle = std::exp(-t / 0.09) * std::cos(t * 2 * 3.14159265358979 / 0.34);
    return 1 - 0.45 * settle;
}

double HUDStatusOrb::markDrawn() const {
    if (KitEnvironment::reduceMotion(this)) {
        return 1;
    }
    const double p = std::clamp((markSeconds() - 0.12) / 0.34, 0.0, 1.0);
    // Quick at first, landing gently.
    return 1 - (1 - p) * (1 - p) * (1 - p);
}

void HUDStatusOrb::refreshClock() {
    const bool drawing = orb_ == Orb::success && markSeconds() < 0.6;
    frames_->setRunning((orb_ == Orb::processing || drawing) && isVisible() &&
                        !KitEnvironment::reduceMotion(this));
}

void HUDStatusOrb::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshClock();
}

void HUDStatusOrb::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_->setRunning(false);
}

bool HUDStatusOrb::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        refreshClock();
        update();
    }
    return QWidget::event(event);
}

void HUDStatusOrb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, kSize, kSize);
    const QColor onConfirm = OrluneColors::onConfirm.resolve(Appearance::dark);
    auto icon = [&](const char* symbol, const KitColor& fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill.resolve(Appearance::dark));
        p.drawEllipse(r);
        OrluneSymbols::paint(p, r, symbol, 16, QFont::Bold, onConfirm);
    };
    switch (orb_) {
    case Orb::microphone:
        icon("mic.fill", OrluneColors::heroAccent);
        break;
    case Orb::pause:
        icon("pause.fill", OrluneColors::heroWarning);
        break;
    case Orb::failure:
        icon("exclamationmark", OrluneColors::heroDanger);
        break;
    case Orb::pasteSent:
        icon("arrow.down.doc", OrluneColors::heroAccent);
        break;
    case Orb::success: {
        p.save();
        const double scale = markScale();
        p.translate(r.center());
        p.scale(scale, scale);
        p.translate(-r.center());
        p.setPen(Qt::NoPen);
        p.setBrush(OrluneColors::heroAccent.resolve(Appearance::dark));
        p.drawEllipse(r);
        const QRectF c = r.adjusted(10, 10, -10, -10);
        QPainterPath check;
        check.moveTo(c.left(), c.top() + 0.55 * c.height());
        check.lineTo(c.left() + 0.38 * c.width(), c.top() + 0.88 * c.height());
        check.lineTo(c.right(), c.top() + 0.12 * c.height());
        const double drawn = markDrawn();
        if (drawn > 0) {
            QPainterPath part;
            const int steps = 24;
            part.moveTo(check.pointAtPercent(0));
            for (int i = 1; i <= steps; ++i) {
                part.lineTo(check.pointAtPercent(drawn * i / steps));
            }
            p.setPen(QPen(onConfirm, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(part);
        }
        p.restore();
        if (markSeconds() >= 0.6) {
            frames_->setRunning(false);
        }
        break;
    }
    case Orb::processing: {
        const QRectF ring = r.adjusted(2, 2, -2, -2);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(HUDLook::hairline(), 3, Qt::SolidLine, Qt::FlatCap));
        p.drawEllipse(ring);
        QConicalGradient gradient(ring.center(), 0);
        const auto& colors = HUDLook::spectrum();
        for (std::size_t i = 0; i < colors.size(); ++i) {
            gradient.setColorAt(double(i) / double(colors.size() - 1), colors[i]);
        }
        p.setPen(QPen(QBrush(gradient), 3, Qt::SolidLine, Qt::RoundCap));
        // Qt's angles run counter-clockwise in sixteenths of a degree: a clockwise spin
        // subtracts.
        const double start = -arcAngle();
        p.drawArc(ring, int(start * 16), int(-0.28 * 360 * 16));
        OrluneSymbols::paint(p, r, "wand.and.stars", 13, QFont::DemiBold,
                             OrluneColors::heroAccent.resolve(Appearance::dark));
        break;
    }
    }
}

} // namespace orlune
