#pragma once

#include "OrluneUI/Kit/KitColor.hpp"

#include <QLinearGradient>
#include <QRectF>

namespace orlune {

// Every colour the kit, the content components and the application's windows draw with.
// Adaptive tokens follow the appearance they are drawn in; fixed ones (the hero palette and the
// solid fills with their on-colours) look the same in both. All are constants.
struct OrluneColors {
    // Adaptive.
    static constexpr KitColor background = KitColor::dynamic("#14251E", "#F4F0E6");
    static constexpr KitColor surface = KitColor::dynamic("#1F332A", "#FFFCF5");
    static constexpr KitColor surfaceMuted = KitColor::dynamic("#294638", "#E0EBDD");
    static constexpr KitColor surfaceRaised = KitColor::dynamic("#2A4035", "#FFFCF5");
    static constexpr KitColor stroke = KitColor::dynamic("#486052", "#C6CEBE");
    // The boundary of a control that is only outlined (a switch's track, a bordered button, a
    // scrubber's track): 3:1 or more against the surfaces it stands on, so its shape is seen.
    static constexpr KitColor controlStroke = KitColor::dynamic("#7F9A89", "#76847A");
    static constexpr KitColor divider = KitColor::dynamic("#334C3E", "#DDE2D4");
    static constexpr KitColor textPrimary = KitColor::dynamic("#F4F0E6", "#172B24");
    static constexpr KitColor textSecondary = KitColor::dynamic("#C1CAC0", "#516157");
    static constexpr KitColor textTertiary = KitColor::dynamic("#A3B2A5", "#626E63");
    static constexpr KitColor accent = KitColor::dynamic("#B0D8BD", "#32634B");
    static constexpr KitColor info = KitColor::dynamic("#A0CEB5", "#285B49");
    static constexpr KitColor infoWash = KitColor::dynamic("#294638", "#E0EBDD");
    // Text on a solid accent fill: onPrimary in the light appearance; the dark canvas in the
    // dark one, whose accent is too light for onPrimary to be read on it.
    static constexpr KitColor onAccent = KitColor::dynamic("#14251E", "#FFFCF5");
    static constexpr KitColor confirmFill = KitColor::dynamic("#C4E5CC", "#B6DABD");
    static constexpr KitColor danger = KitColor::dynamic("#FF998B", "#B8423B");
    static constexpr KitColor warning = KitColor::dynamic("#EAC38E", "#82511F");
    // Text on fills of textPrimary (the inverted capsules), which the palette's own text
    // colours cannot be read on: an action's words (the undo banner's "Undo") and secondary
    // words (the solid neutral badge). Each reads at 4.5:1 or more on that fill.
    static constexpr KitColor onInverseAction = KitColor::dynamic("#245541", "#B6DABD");
    static constexpr KitColor onInverseSecondary = KitColor::dynamic("#516157", "#C1CAC0");

    // Fixed.
    static constexpr KitColor primary = KitColor::fixed("#245541");
    static constexpr KitColor onPrimary = KitColor::fixed("#FFFCF5");
    static constexpr KitColor destructive = KitColor::fixed("#A9322D");
    static constexpr KitColor onDestructive = KitColor::fixed("#FFFCF5");
    static constexpr KitColor onConfirm = KitColor::fixed("#172B24");
    static constexpr KitColor heroText = KitColor::fixed("#F4F0E6");
    static constexpr KitColor heroAccent = KitColor::fixed("#B6DABD");
    static constexpr KitColor heroAccentMuted = KitColor::fixed("#90BBA2");
    static constexpr KitColor heroAccentLight = KitColor::fixed("#C4E5CC");
    static constexpr KitColor heroDanger = KitColor::fixed("#FF998B");
    static constexpr KitColor heroWarning = KitColor::fixed("#EAC38E");
    static constexpr KitColor heroGradientTop = KitColor::fixed("#203E30");
    static constexpr KitColor heroGradientBottom = KitColor::fixed("#14291F");
    static constexpr KitColor heroSurface = KitColor::fixed("#183B2B");
    static constexpr KitColor heroBase = KitColor::fixed("#193226");

    // The hero background: heroGradientTop at the top edge of `rect` to heroGradientBottom at
    // its bottom edge, the two colours as its only stops.
    static QLinearGradient heroGradient(const QRectF& rect);
};

} // namespace orlune
