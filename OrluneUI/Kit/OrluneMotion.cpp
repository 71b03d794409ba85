#include "OrluneUI/Kit/OrluneMotion.hpp"

#include <QPointF>
#include <atomic>
#include <cmath>

namespace orlune {
namespace {
std::atomic<bool>& hapticsFlag() {
    static std::atomic<bool> enabled{true};
    return enabled;
}
} // namespace

QEasingCurve KitAnimation::easing() const {
    if (curve == Curve::easeInOut) {
        return QEasingCurve(QEasingCurve::InOutQuad);
    }
    QEasingCurve bezier(QEasingCurve::BezierSpline);
    bezier.addCubicBezierSegment(QPointF(0.22, 1), QPointF(0.36, 1), QPointF(1, 1));
    return bezier;
}

double KitAnimation::fraction(double elapsed) const {
    if (!(duration > 0) || !std::isfinite(elapsed)) {
        return 1;
    }
    double t = elapsed / duration;
    if (t <= 0) {
        return 0;
    }
    if (repeatsForever && autoreverses) {
        const double phase = std::fmod(t, 2.0);
        t = phase > 1 ? 2 - phase : phase;
    } else if (repeatsForever) {
        t = std::fmod(t, 1.0);
    } else if (t >= 1) {
        return 1;
    }
    return easing().valueForProgress(t);
}

bool OrluneHaptics::isEnabled() {
    return hapticsFlag().load();
}

void OrluneHaptics::setEnabled(bool enabled) {
    hapticsFlag().store(enabled);
}

} // namespace orlune
