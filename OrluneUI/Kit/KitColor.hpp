#pragma once

#include "OrluneUI/Kit/Appearance.hpp"

#include <QColor>
#include <cstdint>
#include <string_view>

namespace orlune {

// Red, green and blue in 0...1.
struct RgbComponents {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const RgbComponents&) const = default;
};

// Parses "#RRGGBB" (the "#" may be left out) into components. Never fails: an empty text, "#"
// alone, a character that is no hexadecimal digit or a number beyond 64 bits gives black.
constexpr RgbComponents rgbComponents(std::string_view hex) {
    if (!hex.empty() && hex.front() == '#') {
        hex.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : hex) {
        std::uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint64_t>(c - 'A' + 10);
        } else {
            return {};
        }
        if (value > (UINT64_MAX >> 4)) {
            return {};
        }
        value = (value << 4) | digit;
    }
    return {static_cast<double>((value >> 16) & 0xFF) / 255.0,
            static_cast<double>((value >> 8) & 0xFF) / 255.0,
            static_cast<double>(value & 0xFF) / 255.0};
}

// One colour token: a dark and a light sRGB value (equal for a fixed colour), always opaque.
// A constant value; resolving it is a pure function of the appearance.
class KitColor {
public:
    // An adaptive colour: `dark` in the dark appearance, `light` in every other.
    static constexpr KitColor dynamic(std::string_view dark, std::string_view light) {
        return KitColor(rgbComponents(dark), rgbComponents(light));
    }
    // The same value in both appearances.
    static constexpr KitColor fixed(std::string_view hex) {
        const RgbComponents c = rgbComponents(hex);
        return KitColor(c, c);
    }

    constexpr const RgbComponents& components(Appearance appearance) const {
        return appearance == Appearance::dark ? dark_ : light_;
    }
    QColor resolve(Appearance appearance) const;
    // The colour at `opacity` (0...1) in that appearance.
    QColor resolve(Appearance appearance, double opacity) const;
    // "#RRGGBB" in upper case.
    QString hex(Appearance appearance) const;

    constexpr bool operator==(const KitColor&) const = default;

private:
    constexpr KitColor(RgbComponents dark, RgbComponents light)
        : dark_(dark)
        , light_(light) {}
    RgbComponents dark_;
    RgbComponents light_;
};

} // namespace orlune
