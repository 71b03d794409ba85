#pragma once

#include "Core/Records/LibraryLayout.hpp"
#include "OrluneFeatures/Library/LibraryCardData.hpp"
#include "OrluneUI/Kit/Appearance.hpp"

#include <QPointF>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

namespace orlune {

// Where everything of one library card lies at one width, in the card's own coordinates.
struct LibraryCardGeometry {
    struct Line {
        QString text;
        // The start of the line's baseline.
        QPointF origin;
        // The line shaped once, on its first painting, for the paintings after it.
        mutable QStaticText shaped;
    };

    double width = 0;
    double height = 0;
    std::vector<Line> title;
    std::optional<QRectF> pin;
    std::vector<Line> snippet;
    std::vector<Line> meta;
    std::optional<QRectF> player;
    std::optional<QRectF> hint;
};

// The one drawing of the library card, used by the card widget and by the list delegate: the
// rounded card with its heading (title and pin), preview, meta line, the player at rest and
// the polished hint, as the layout's look says. Texts are drawn verbatim; a title or preview
// longer than its line limit ends in an ellipsis. GUI thread (fonts).
class LibraryCardPainter {
public:
    struct Options {
        // Draw the player at rest where it goes (lists); a card widget places a live one.
        bool paintsPlayer = true;
        // Draw the kit's focus ring around the card.
        bool focused = false;
    };

    static LibraryCardGeometry layOut(const LibraryCardData& data, LibraryLayout layout,
                                      double width);
    // Paints the card with its top-left corner at `origin`; its shadow is the caller's.
    static void paint(QPainter& painter, QPointF origin, const LibraryCardGeometry& geometry,
                      const LibraryCardData& data, LibraryLayout layout, Appearance appearance,
                      Options options);
};

} // namespace orlune
