#pragma once

namespace orlune {

// Corner radii. A radius is clamped to half the shorter side when drawn (KitShapes), so `pill`
// turns any control shorter than 2000 points into a capsule.
struct OrluneRadius {
    static constexpr double none = 0;
    static constexpr double xs = 4;
    static constexpr double sm = 7;
    static constexpr double md = 12;
    static constexpr double lg = 16;
    static constexpr double xl = 24;
    static constexpr double xxl = 30;
    static constexpr double pill = 1000;
};

} // namespace orlune
