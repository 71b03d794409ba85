/*
 * Gives symbol drawing a fixed scale of glyph sizes, from 11 to 56, as compile-time constants that
 * need no instance.
 */
#pragma once

namespace orlune {

// Point sizes of symbol glyphs, ascending.
struct OrluneIconSize {
    static constexpr double xxs = 11;
    static constexpr double xs = 13;
    static constexpr double sm = 16;
    static constexpr double md = 18;
    static constexpr double lg = 20;
    static constexpr double xl = 24;
    static constexpr double xxl = 30;
    static constexpr double hero = 40;
    static constexpr double display = 56;
};

} // namespace orlune
