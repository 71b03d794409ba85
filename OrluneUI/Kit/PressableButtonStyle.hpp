#pragma once

#include "OrluneUI/Kit/OrluneInteraction.hpp"
#include "OrluneUI/Kit/OrluneMotion.hpp"

#include <optional>

namespace orlune {

// The kit's press feel: while pressed the control shrinks to `scale` and dims to 90 %, a
// disabled control is drawn at 55 %; reduce motion drops the shrinking and the animation but
// keeps the dimming. `haptic` only carries the wish for press feedback: on the desktop no
// press plays any. A plain value.
struct PressableButtonStyle {
    double scale = OrluneInteraction::pressedScale;
    bool haptic = true;

    static PressableButtonStyle withHaptic(bool haptic) {
        return {OrluneInteraction::pressedScale, haptic};
    }
    static PressableButtonStyle silent() { return withHaptic(false); }

    struct Look {
        double scale = 1;
        double opacity = 1;
        // How the pressed-state change eases; none under reduce motion.
        std::optional<KitAnimation> animation;
        bool operator==(const Look&) const = default;
    };

    Look look(bool isPressed, bool isEnabled, bool reduceMotion) const {
        Look l;
        l.scale = isPressed && !reduceMotion ? scale : 1.0;
        l.opacity = (isPressed ? 0.9 : 1.0) * (isEnabled ? 1.0 : 0.55);
        l.animation = OrluneMotion::unlessReduced(OrluneMotion::quick(), reduceMotion);
        return l;
    }

    bool operator==(const PressableButtonStyle&) const = default;
};

} // namespace orlune
