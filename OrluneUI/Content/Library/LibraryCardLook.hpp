#pragma once

#include "Core/Records/LibraryItemKind.hpp"
#include "Core/Records/LibraryLayout.hpp"
#include "OrluneFeatures/Library/LibraryCardData.hpp"

#include <QFont>
#include <QString>

namespace orlune {

// What each of the library card's three layouts draws, and what the card says to assistive
// technology: pure functions of the card's data and layout, shared by the card widget and the
// list delegate.
struct LibraryCardLook {
    // Gap between the card's rows.
    double spacing = 0;
    QFont titleFont;
    int titleLineLimit = 1;
    // The most lines of the preview.
    int snippetLineLimit = 1;
    // The meta line sits at the bottom of a tile of at least `minimumContentHeight`.
    bool spaceBeforeMeta = false;
    double minimumContentHeight = 0;
    // Padding on all four sides.
    double padding = 0;

    static LibraryCardLook of(LibraryLayout layout);

    // The preview row is drawn: always in the list layout (even empty), elsewhere when there is
    // text.
    static bool showsSnippet(const LibraryCardData& data, LibraryLayout layout);
    // The inline player: list layout with a recording only.
    static bool showsPlayer(const LibraryCardData& data, LibraryLayout layout);
    // The polished hint: list layout with a changed text only.
    static bool showsHint(const LibraryCardData& data, LibraryLayout layout);

    // The title, "Pinned" when pinned, the snippet and the meta line, joined with ", ". Empty
    // parts are left out, so the label never ends in a dangling separator.
    static QString spokenLabel(const LibraryCardData& data);
    // "Opens note details" or "Opens dictation details".
    static QString hint(LibraryItemKind kind);

    // The card's corner radius and the pin glyph's size.
    static constexpr double kCornerRadius = 24;
    static constexpr double kPinSize = 13;
};

} // namespace orlune
