#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class QPainter;

namespace orlune {

// The Phosphor image that stands for one symbol name: its base name and whether the symbol is
// the filled form.
struct SymbolImage {
    std::string_view phosphorName;
    bool filled = false;
    bool operator==(const SymbolImage&) const = default;
};

// The one table from the symbol names the interface uses to Phosphor SVGs, and their drawing:
// rendered with QSvgRenderer at the requested size and tinted with one colour. GUI thread only.
class OrluneSymbols {
public:
    // Every mapped name with its image, in table order.
    static const std::vector<std::pair<std::string_view, SymbolImage>>& table();
    static std::optional<SymbolImage> lookup(std::string_view name);
    // The SVG file for the name at that weight; empty for an unknown name.
    static QString filePath(std::string_view name, QFont::Weight weight);

    // The glyph tinted with `color`, `size` points tall, at the device pixel ratio. A null
    // pixmap for an unknown name or an unreadable file (logged once per name).
    static QPixmap pixmap(std::string_view name, double size, QFont::Weight weight,
                          const QColor& color, double devicePixelRatio);
    // Draws the glyph centred in `rect`; draws nothing when the pixmap is null.
    static void paint(QPainter& painter, const QRectF& rect, std::string_view name, double size,
                      QFont::Weight weight, const QColor& color);
};

} // namespace orlune
