/*
 * Turns elapsed seconds into an eased animation fraction and holds the process-wide haptics flag.
 * fraction() first folds time into linear progress from 0 to 1, then bends it with the shared
 * curve that easing() picks.
 */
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

QEasingCurve bezier(QPointF c1, QPointF c2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}
} // namespace

// Built once: a QEasingCurve allocates, and fraction() runs on every frame of an animation.
const QEasingCurve& KitAnimation::easing() const {
    static const QEasingCurve inOut(QEasingCurve::InOutQuad);
    static const QEasingCurve out = bezier(QPointF(0, 0), QPointF(0.58, 1));
    static const QEasingCurve settle = bezier(QPointF(0.22, 1), QPointF(0.36, 1));
    switch (curve) {
    case Curve::easeInOut:
        return inOut;
    case Curve::easeOut:
        return out;
    case Curve::standard:
        break;
    }
    return settle;
}

double KitAnimation::fraction(double elapsed) const {
    // A zero, negative or NaN duration, or a non-finite time, counts as finished; the negated test
    // is what catches NaN.
    if (!(duration > 0) || !std::isfinite(elapsed)) {
        return 1;
    }
    double t = elapsed / duration;
    if (t <= 0) {
        return 0;
    }
    if (repeatsForever && autoreverses) {
        // One cycle is two durations: at 1.1 s each, 1.65 s gives t = 1.5, which folds back to
        // 0.5.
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
