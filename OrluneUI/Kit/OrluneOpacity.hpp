/*
 * Holds a shared scale of opacity factors from 0 to 0.97 as compile-time constants and repeats
 * them in one array for code that walks the whole scale. The array is kept by hand, so a new step
 * also needs an entry there and a larger count.
 */
#pragma once

#include <array>

namespace orlune {

// The opacity steps colours are dimmed by, named by the kit's use where it has one.
struct OrluneOpacity {
    static constexpr double none = 0;
    static constexpr double hoverWash = 0.06;
    static constexpr double tintFill = 0.08;
    static constexpr double shadow = 0.1;
    static constexpr double heroFill = 0.14;
    static constexpr double soft = 0.2;
    static constexpr double tintBorder = 0.25;
    // OrluneIconButton draws its selected border at the same 0.35 from its own literal, so the two
    // change separately.
    static constexpr double selectedBorder = 0.35;
    static constexpr double percent40 = 0.4;
    static constexpr double percent45 = 0.45;
    static constexpr double disabled = 0.55;
    static constexpr double percent60 = 0.6;
    static constexpr double percent65 = 0.65;
    static constexpr double selectedFill = 0.7;
    static constexpr double percent72 = 0.72;
    // Equal to percent90, so steps holds 0.9 twice and is not in ascending order.
    static constexpr double pressed = 0.9;
    static constexpr double percent75 = 0.75;
    static constexpr double inverseGlyph = 0.8;
    static constexpr double percent85 = 0.85;
    static constexpr double percent90 = 0.9;
    static constexpr double percent97 = 0.97;

    // Every step in declaration order.
    static constexpr std::array<double, 21> steps{
        none,           hoverWash, tintFill,  shadow,       heroFill,  soft,      tintBorder,
        selectedBorder, percent40, percent45, disabled,     percent60, percent65, selectedFill,
        percent72,      pressed,   percent75, inverseGlyph, percent85, percent90, percent97};
};

} // namespace orlune
