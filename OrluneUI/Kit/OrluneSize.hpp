/*
 * Collects fixed component dimensions as compile-time constants, so that measuring and painting
 * code can agree on them without an instance. The general control sizes come first; the dimensions
 * after them are also gathered in an array, which has to be kept in step by hand.
 */
#pragma once

#include <array>

namespace orlune {

// Component dimensions in points.
struct OrluneSize {
    // A floor for both sides of a control: OrluneIconButton widens to it when its content is
    // narrower and takes it as its height.
    static constexpr double minimumHitTarget = 44;
    static constexpr double controlHeight = 46;
    static constexpr double buttonHeight = 54;
    static constexpr double floatingActionButton = 62;
    static constexpr double tabBarHeight = 74;
    static constexpr double recordButton = 88;

    // Further dimensions of single components, in declaration order.
    static constexpr double statusDot = 7;
    static constexpr double smallGlyph = 12;
    static constexpr double glyphFrame = 16;
    static constexpr double avatarSmall = 24;
    static constexpr double iconTile = 30;
    // The same value as controlHeight but a constant of its own, so changing one leaves the other.
    static constexpr double rowHeight = 46;
    static constexpr double chipHeight = 34;
    static constexpr double glyphColumn = 22;
    static constexpr double badgeHeight = 24;
    static constexpr double selectionPillHeight = 28;
    static constexpr double stopSquare = 26;
    static constexpr double thumbHeight = 28;
    static constexpr double caretWidth = 13;
    static constexpr double dotSpacing = 8;
    static constexpr double indicator = 10;
    static constexpr double emptyStateDisc = 64;
    static constexpr double thumbnail = 56;
    static constexpr double artwork = 96;
    static constexpr double statusGlyphColumn = 26;
    static constexpr double cardMinWidth = 280;
    static constexpr double cardMinHeight = 160;
    static constexpr double gridCellWidth = 290;
    static constexpr double sidebarMinWidth = 200;
    static constexpr double panelWidth = 280;
    static constexpr double previewHeight = 132;

    // Covers statusDot to previewHeight in declaration order and leaves out the six sizes above
    // them. More entries than the count fail to compile, while fewer leave zeros at the end.
    static constexpr std::array<double, 25> further{
        statusDot,      smallGlyph,    glyphFrame,      avatarSmall,       iconTile,
        rowHeight,      chipHeight,    glyphColumn,     badgeHeight,       selectionPillHeight,
        stopSquare,     thumbHeight,   caretWidth,      dotSpacing,        indicator,
        emptyStateDisc, thumbnail,     artwork,         statusGlyphColumn, cardMinWidth,
        cardMinHeight,  gridCellWidth, sidebarMinWidth, panelWidth,        previewHeight};
};

} // namespace orlune
