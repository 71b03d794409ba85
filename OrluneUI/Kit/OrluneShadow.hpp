#pragma once

#include "OrluneUI/Kit/KitColor.hpp"

namespace orlune {

// An elevation shadow: colour with its opacity, blur radius and offset, in points.
struct OrluneShadow {
    KitColor color = KitColor::fixed("#000000");
    double opacity = 0;
    double radius = 0;
    double x = 0;
    double y = 0;

    // Cards, the search field, segmented toggles, the layout switcher.
    static const OrluneShadow card;
    // Tab bar, floating action button, record button, copied toast, the HUD.
    static const OrluneShadow floating;

    bool operator==(const OrluneShadow&) const = default;
};

inline constexpr OrluneShadow OrluneShadow::card{KitColor::fixed("#000000"), 0.1, 26, 0, 12};
inline constexpr OrluneShadow OrluneShadow::floating{KitColor::fixed("#000000"), 0.26, 34, 0, 14};

} // namespace orlune
