#pragma once

#include <QEasingCurve>
#include <optional>

namespace orlune {

// One animation: a timing curve, a duration in seconds and whether it repeats.
struct KitAnimation {
    enum class Curve {
        // Cubic with control points (0.22, 1) and (0.36, 1): fast start, slow settle.
        standard,
        easeInOut,
        // Cubic with control points (0, 0) and (0.58, 1): starts at speed, slows to the end.
        easeOut,
    };
    Curve curve = Curve::standard;
    double duration = 0;
    bool repeatsForever = false;
    bool autoreverses = false;

    // The eased fraction 0...1 after `elapsed` seconds; a repeating animation with autoreverse
    // runs back and forth, one duration each way.
    // Allocates nothing, so it can run on every frame.
    double fraction(double elapsed) const;
    const QEasingCurve& easing() const;

    bool operator==(const KitAnimation&) const = default;
};

// The few curves and durations the interface moves with.
struct OrluneMotion {
    static KitAnimation quick() { return {KitAnimation::Curve::standard, quickDuration}; }
    static KitAnimation standard() { return {KitAnimation::Curve::standard, standardDuration}; }
    static KitAnimation gentle() { return {KitAnimation::Curve::standard, gentleDuration}; }
    static KitAnimation press() { return {KitAnimation::Curve::easeInOut, pressDuration}; }
    static KitAnimation pulse() {
        return {KitAnimation::Curve::easeInOut, pulseDuration, true, true};
    }

    static constexpr double quickDuration = 0.15;
    static constexpr double standardDuration = 0.22;
    static constexpr double gentleDuration = 0.32;
    static constexpr double pressDuration = 0.12;
    static constexpr double instantDuration = 0.1;
    static constexpr double settleDuration = 0.4;
    static constexpr double pulseDuration = 1.1;

    // The kit's one Reduce Motion rule: no animation while reduce motion is on.
    static std::optional<KitAnimation> unlessReduced(const KitAnimation& animation,
                                                     bool reduceMotion) {
        if (reduceMotion) {
            return std::nullopt;
        }
        return animation;
    }
};

// The process-wide haptics preference the settings write. No control plays haptic feedback on
// the desktop; this only carries the user's choice. GUI thread.
struct OrluneHaptics {
    static bool isEnabled();
    static void setEnabled(bool enabled);
};

} // namespace orlune
