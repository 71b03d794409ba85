/*
 * Names a rising scale of gaps and paddings from 0 to 56; the icon button, for one, takes its gap
 * and side padding here.
 */
#pragma once

namespace orlune {

// Gaps between elements and paddings, ascending.
struct OrluneSpacing {
    static constexpr double none = 0;
    static constexpr double xxxs = 2;
    static constexpr double xxs = 4;
    static constexpr double xs = 8;
    static constexpr double sm = 12;
    static constexpr double md = 16;
    static constexpr double lg = 22;
    static constexpr double xl = 28;
    static constexpr double xxl = 40;
    static constexpr double xxxl = 56;
};

} // namespace orlune
