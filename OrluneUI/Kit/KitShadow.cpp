#include "OrluneUI/Kit/KitShadow.hpp"

#include <QGraphicsDropShadowEffect>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace orlune {
namespace {

// One pass of a running-sum box blur over the alpha of each row (or column when `vertical`).
void boxBlur(QImage& image, int radius, bool vertical) {
    const int w = image.width();
    const int h = image.height();
    const int lines = vertical ? w : h;
    const int length = vertical ? h : w;
    std::vector<int> src(static_cast<size_t>(length));
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i) {
            const int x = vertical ? line : i;
            const int y = vertical ? i : line;
            src[static_cast<size_t>(i)] =
                qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]);
        }
        int sum = 0;
        const int window = 2 * radius + 1;
        for (int i = -radius; i <= radius; ++i) {
            sum += src[static_cast<size_t>(std::clamp(i, 0, length - 1))];
        }
        for (int i = 0; i < length; ++i) {
            const int x = vertical ? line : i;
            const int y = vertical ? i : line;
            const int a = sum / window;
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgba(0, 0, 0, a);
            sum += src[static_cast<size_t>(std::min(i + radius + 1, length - 1))];
            sum -= src[static_cast<size_t>(std::max(i - radius, 0))];
        }
    }
}

// Three box passes approximate a Gaussian whose spread is about half the radius.
int blurPass(const OrluneShadow& shadow) {
    return std::max(1, static_cast<int>(std::lround(shadow.radius / 6)));
}

// The blurred alpha of `shape`, `margin` points larger than its bounds on each side, drawn at
// `scale` pixels per point.
QImage blurred(const QPainterPath& shape, int pass, int margin, double scale) {
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    QImage image((bounds.size() * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-bounds.topLeft());
        p.fillPath(shape, Qt::black);
    }
    const int scaledPass = std::max(1, static_cast<int>(std::lround(pass * scale)));
    for (int i = 0; i < 3; ++i) {
        boxBlur(image, scaledPass, false);
        boxBlur(image, scaledPass, true);
    }
    return image;
}

} // namespace

void KitShadow::apply(QWidget* widget, const OrluneShadow& shadow) {
    auto* effect = new QGraphicsDropShadowEffect(widget);
    effect->setBlurRadius(shadow.radius);
    effect->setOffset(shadow.x, shadow.y);
    effect->setColor(shadow.color.resolve(Appearance::light, shadow.opacity));
    widget->setGraphicsEffect(effect);
}

double KitShadow::reach(const OrluneShadow& shadow) {
    return blurPass(shadow) * 3 + 2;
}

void KitShadow::paint(QPainter& painter, const QPainterPath& shape, const OrluneShadow& shadow) {
    const int pass = blurPass(shadow);
    const int margin = pass * 3 + 2;
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QImage image = blurred(shape, pass, margin, 1);
    painter.save();
    painter.setOpacity(painter.opacity() * shadow.opacity);
    painter.drawImage(bounds.topLeft() + QPointF(shadow.x, shadow.y), image);
    painter.restore();
}

void KitShadow::paintRoundedRect(QPainter& painter, const QRectF& rect, double radius,
                                 const OrluneShadow& shadow) {
    const double r = std::ceil(std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2));
    const int pass = blurPass(shadow);
    const int margin = pass * 3 + 2;
    const double scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1;
    // The tile: a rounded square of side 2r + 2 blurred; its corners are the shadow's corners,
    // its middle rows and columns stretch along the edges.
    const double side = 2 * r + 2;
    const double corner = margin + r;
    static QHash<QString, QImage> tiles;
    const QString key = QStringLiteral("%1|%2|%3").arg(r).arg(shadow.radius).arg(scale);
    auto it = tiles.find(key);
    if (it == tiles.end()) {
        QPainterPath square;
        square.addRoundedRect(QRectF(0, 0, side, side), r, r);
        it = tiles.insert(key, blurred(square, pass, margin, scale));
    }
    const QImage& tile = *it;
    const QRectF outer =
        rect.adjusted(-margin, -margin, margin, margin).translated(shadow.x, shadow.y);
    const double tileSide = side + 2 * margin;
    // Source and target edges of the three columns and rows, in points.
    const double sx[4] = {0, corner, tileSide - corner, tileSide};
    const double tx[4] = {outer.left(), outer.left() + corner, outer.right() - corner,
                          outer.right()};
    const double ty[4] = {outer.top(), outer.top() + corner, outer.bottom() - corner,
                          outer.bottom()};
    painter.save();
    painter.setOpacity(painter.opacity() * shadow.opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF target(tx[column], ty[row], tx[column + 1] - tx[column],
                                ty[row + 1] - ty[row]);
            if (target.width() <= 0 || target.height() <= 0) {
                continue;
            }
            const QRectF source(sx[column] * scale, sx[row] * scale,
                                (sx[column + 1] - sx[column]) * scale,
                                (sx[row + 1] - sx[row]) * scale);
            painter.drawImage(target, tile, source);
        }
    }
    painter.restore();
}

} // namespace orlune
