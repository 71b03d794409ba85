/*
 * Draws named symbols from Phosphor SVG files in a requested colour. paint() asks pixmap() for an
 * image at the painter's pixel ratio; pixmap() answers from its cache, or resolves the name
 * through lookup() and filePath(), renders the file, recolours it and stores the result. A name
 * with no mapping or an unreadable file gives a null pixmap, draws nothing and is logged once. The
 * cache and the set of reported names are function statics without a lock, so calls have to stay
 * on one thread.
 */
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "OrluneUI/Kit/KitAssets.hpp"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <string>

namespace orlune {
namespace {

// Phosphor draws its glyphs inside about 81% of the view box; this scale makes the glyph as
// tall as a symbol of the same point size.
constexpr double kBoxPerPoint = 1.2;

// Each input that changes the pixels has to be in the key, or the cache would return an image in
// the wrong colour or scale. The colour enters as its ARGB number, alpha included: opaque black is
// 4278190080.
QString key(std::string_view name, double size, QFont::Weight weight, const QColor& color,
            double dpr) {
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))
        .arg(size)
        .arg(static_cast<int>(weight))
        .arg(color.rgba())
        .arg(dpr);
}

// Failures are not cached, so without this set a missing symbol would log on every repaint. The
// set holds names only: a later failure of the same name for another reason or weight stays quiet.
void reportOnce(std::string_view name, const QString& why) {
    static QSet<QString> reported;
    const QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (reported.contains(n)) {
        return;
    }
    reported.insert(n);
    OrluneLog::category("interface")
        .notice("Symbol \"" + n.toStdString() + "\": " + why.toStdString());
}

} // namespace

// The views point at string literals, so they stay valid for the whole run. The flag selects the
// fill style, and several names may share one image: xmark.circle.fill and xmark.octagon.fill both
// give the filled x-circle.
const std::vector<std::pair<std::string_view, SymbolImage>>& OrluneSymbols::table() {
    static const std::vector<std::pair<std::string_view, SymbolImage>> entries{
        {"accessibility", {"person-arms-spread", false}},
        {"arrow.2.squarepath", {"swap", false}},
        {"arrow.clockwise", {"arrow-clockwise", false}},
        {"arrow.down.circle", {"arrow-circle-down", false}},
        {"arrow.down.circle.fill", {"arrow-circle-down", true}},
        {"arrow.down.doc", {"file-arrow-down", false}},
        {"arrow.up.circle.fill", {"arrow-circle-up", true}},
        {"arrow.up.forward.app", {"arrow-square-out", false}},
        {"arrow.triangle.2.circlepath", {"arrows-clockwise", false}},
        {"arrow.uturn.backward", {"arrow-u-up-left", false}},
        {"bubble.left.and.text.bubble.right", {"chats", false}},
        {"checkmark", {"check", false}},
        {"checkmark.circle.fill", {"check-circle", true}},
        {"checkmark.seal.fill", {"seal-check", true}},
        {"chevron.left", {"caret-left", false}},
        {"chevron.down", {"caret-down", false}},
        {"chevron.right", {"caret-right", false}},
        {"command", {"command", false}},
        {"circle", {"circle", false}},
        {"clock", {"clock", false}},
        {"clock.badge.checkmark", {"clock-countdown", false}},
        {"doc.on.doc", {"copy", false}},
        {"doc.text.fill", {"file-text", true}},
        {"exclamationmark", {"exclamation-mark", false}},
        {"exclamationmark.arrow.circlepath", {"arrows-counter-clockwise", false}},
        {"exclamationmark.triangle", {"warning", false}},
        {"exclamationmark.triangle.fill", {"warning", true}},
        {"flame.fill", {"flame", true}},
        {"flowchart", {"tree-structure", false}},
        {"folder", {"folder", false}},
        {"folder.badge.plus", {"folder-plus", false}},
        {"folder.fill", {"folder", true}},
        {"gearshape", {"gear", false}},
        {"house.fill", {"house", true}},
        {"info.circle", {"info", false}},
        {"info.circle.fill", {"info", true}},
        {"keyboard", {"keyboard", false}},
        {"largecircle.fill.circle", {"radio-button", true}},
        {"list.bullet", {"list-bullets", false}},
        {"list.bullet.indent", {"text-indent", false}},
        {"list.bullet.rectangle", {"article", false}},
        {"list.number", {"list-numbers", false}},
        {"lock.shield", {"shield-check", false}},
        {"magnifyingglass", {"magnifying-glass", false}},
        {"mic.fill", {"microphone", true}},
        {"note.text", {"note", false}},
        {"note.text.badge.plus", {"note-pencil", false}},
        {"paintbrush", {"paint-brush", false}},
        {"paintpalette", {"palette", false}},
        {"pause.fill", {"pause", true}},
        {"pencil", {"pencil-simple", false}},
        {"person.crop.circle", {"user-circle", false}},
        {"person.crop.rectangle", {"identification-card", false}},
        {"photo", {"image", false}},
        {"pin", {"push-pin", false}},
        {"pin.fill", {"push-pin", true}},
        {"pin.slash", {"push-pin-slash", false}},
        {"pin.slash.fill", {"push-pin-slash", true}},
        {"play.fill", {"play", true}},
        {"point.3.connected.trianglepath.dotted", {"graph", false}},
        {"rectangle.compress.vertical", {"rows", false}},
        {"slash.circle", {"prohibit", false}},
        {"slider.horizontal.3", {"sliders-horizontal", false}},
        {"sparkles", {"sparkle", true}},
        {"square.and.arrow.up", {"export", false}},
        {"square.grid.2x2", {"squares-four", false}},
        {"stop.fill", {"stop", true}},
        {"text.append", {"rows-plus-bottom", false}},
        {"text.badge.plus", {"text-t", false}},
        {"text.book.closed", {"book", false}},
        {"text.justify.left", {"text-align-left", false}},
        {"text.word.spacing", {"text-aa", false}},
        {"trash", {"trash", false}},
        {"trash.fill", {"trash", true}},
        {"tray", {"tray", false}},
        {"tray.full", {"tray-arrow-down", true}},
        {"wand.and.sparkles", {"magic-wand", false}},
        {"wand.and.stars", {"magic-wand", true}},
        {"waveform", {"waveform", false}},
        {"waveform.badge.magnifyingglass", {"waveform", false}},
        {"xmark", {"x", false}},
        {"xmark.circle.fill", {"x-circle", true}},
        {"xmark.octagon.fill", {"x-circle", true}},
    };
    return entries;
}

std::optional<SymbolImage> OrluneSymbols::lookup(std::string_view name) {
    const auto& entries = table();
    // A linear scan, because the entries are not strictly sorted (chevron.left stands before
    // chevron.down) and a binary search could miss names. If a name were listed twice, the first
    // entry would win.
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [name](const auto& entry) { return entry.first == name; });
    if (it == entries.end()) {
        return std::nullopt;
    }
    return it->second;
}

// An empty result means the name is not mapped. Otherwise the path is built without checking that
// the file exists; pixmap() finds that out when it loads it.
QString OrluneSymbols::filePath(std::string_view name, QFont::Weight weight) {
    const std::optional<SymbolImage> image = lookup(name);
    if (!image) {
        return {};
    }
    const QString base = QString::fromUtf8(image->phosphorName.data(),
                                           static_cast<qsizetype>(image->phosphorName.size()));
    const QDir dir(KitAssets::symbolsDirectory());
    // Tested before the weight, so a filled symbol uses one drawing at every weight: trash.fill
    // gives fill/trash-fill.svg, while trash gives bold/trash-bold.svg from DemiBold up and
    // regular/trash.svg below.
    if (image->filled) {
        return dir.filePath(QStringLiteral("fill/%1-fill.svg").arg(base));
    }
    if (weight >= QFont::DemiBold) {
        return dir.filePath(QStringLiteral("bold/%1-bold.svg").arg(base));
    }
    return dir.filePath(QStringLiteral("regular/%1.svg").arg(base));
}

QPixmap OrluneSymbols::pixmap(std::string_view name, double size, QFont::Weight weight,
                              const QColor& color, double devicePixelRatio) {
    // Entries stay until the process ends, so callers do best with a small set of sizes and
    // colours; a colour animated frame by frame would add an image for each step.
    static QHash<QString, QPixmap> cache;
    const QString k = key(name, size, weight, color, devicePixelRatio);
    if (const auto it = cache.constFind(k); it != cache.constEnd()) {
        return *it;
    }
    const QString path = filePath(name, weight);
    if (path.isEmpty()) {
        reportOnce(name, QStringLiteral("no image is mapped"));
        return {};
    }
    QSvgRenderer renderer(path);
    // Nothing is stored on this path, so the next call tries the file again.
    if (!renderer.isValid()) {
        reportOnce(name, QStringLiteral("cannot read ") + path);
        return {};
    }
    const double box = size * kBoxPerPoint;
    // Rounded up so the box is not cut, and at least 1 because a painter cannot open on an empty
    // image. Size 16 at ratio 2 gives a box of 19.2, then 38.4 pixels, so a side of 39.
    const int side = std::max(1, static_cast<int>(std::ceil(box * devicePixelRatio)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; uncleared, they would count as coverage and be coloured
    // below.
    image.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is converted to a pixmap.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, side, side));
        // Keep the glyph's coverage, take the colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // A pixel half covered by the glyph gets the colour at half its alpha, and an empty one
        // stays empty; the file's own ink colour is lost.
        p.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(image);
    // Set before the pixmap is cached, so cached copies carry it too. It makes 39 pixels at ratio
    // 2 draw as 19.5 units instead of 39.
    result.setDevicePixelRatio(devicePixelRatio);
    cache.insert(k, result);
    return result;
}

void OrluneSymbols::paint(QPainter& painter, const QRectF& rect, std::string_view name, double size,
                          QFont::Weight weight, const QColor& color) {
    // Rendering at the device's own ratio keeps glyphs sharp on high-density screens; a painter
    // without a device counts as ratio 1.
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = pixmap(name, size, weight, color, dpr);
    if (pm.isNull()) {
        return;
    }
    // The pixmap's size is in device pixels and the rect in logical units, so it is divided first.
    // The image is centred, not fitted or clipped: 19.5 units in the icon button's 16-wide rect
    // reach 1.75 past each side.
    const QSizeF logical = QSizeF(pm.size()) / dpr;
    const QPointF topLeft(rect.center().x() - logical.width() / 2,
                          rect.center().y() - logical.height() / 2);
    painter.drawPixmap(topLeft, pm);
}

} // namespace orlune
