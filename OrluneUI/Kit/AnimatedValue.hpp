#pragma once

#include "Core/Async/Executor.hpp"
#include "OrluneUI/Kit/OrluneMotion.hpp"

#include <optional>

namespace orlune {

// A number that moves to a new target with an animation, or jumps when there is none. A pure
// function of the time it is asked about, so tests drive it on a virtual clock.
class AnimatedValue {
public:
    explicit AnimatedValue(double value = 0)
        : from_(value)
        , to_(value) {}

    // Starts moving from the value at `now` to `target`; no animation jumps there at once.
    void animateTo(double target, const std::optional<KitAnimation>& animation,
                   Executor::TimePoint now);
    // Jumps to `value` and stops any animation.
    void set(double value);

    double valueAt(Executor::TimePoint now) const;
    double target() const { return to_; }
    // True while a running animation has not reached its end (always for a repeating one).
    bool isAnimating(Executor::TimePoint now) const;

private:
    double from_;
    double to_;
    std::optional<KitAnimation> animation_;
    Executor::TimePoint start_{};
};

} // namespace orlune
