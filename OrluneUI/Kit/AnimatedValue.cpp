#include "OrluneUI/Kit/AnimatedValue.hpp"

#include <chrono>

namespace orlune {
namespace {
double secondsBetween(Executor::TimePoint a, Executor::TimePoint b) {
    return std::chrono::duration<double>(b - a).count();
}
} // namespace

void AnimatedValue::animateTo(double target, const std::optional<KitAnimation>& animation,
                              Executor::TimePoint now) {
    if (!animation) {
        set(target);
        return;
    }
    from_ = valueAt(now);
    to_ = target;
    animation_ = animation;
    start_ = now;
}

void AnimatedValue::set(double value) {
    from_ = value;
    to_ = value;
    animation_.reset();
}

double AnimatedValue::valueAt(Executor::TimePoint now) const {
    if (!animation_) {
        return to_;
    }
    const double f = animation_->fraction(secondsBetween(start_, now));
    return from_ + (to_ - from_) * f;
}

bool AnimatedValue::isAnimating(Executor::TimePoint now) const {
    if (!animation_) {
        return false;
    }
    return animation_->repeatsForever || secondsBetween(start_, now) < animation_->duration;
}

} // namespace orlune
