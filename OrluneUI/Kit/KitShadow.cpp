#include "OrluneUI/Kit/KitShadow.hpp"

#include <QGraphicsDropShadowEffect>
#include <QImage>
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

} // namespace

void KitShadow::apply(QWidget* widget, const OrluneShadow& shadow) {
    auto* effect = new QGraphicsDropShadowEffect(widget);
    effect->setBlurRadius(shadow.radius);
    effect->setOffset(shadow.x, shadow.y);
    effect->setColor(shadow.color.resolve(Appearance::light, shadow.opacity));
    widget->setGraphicsEffect(effect);
}

void KitShadow::paint(QPainter& painter, const QPainterPath& shape, const OrluneShadow& shadow) {
    // Three box passes approximate a Gaussian whose spread is about half the radius.
    const int pass = std::max(1, static_cast<int>(std::lround(shadow.radius / 6)));
    const int margin = pass * 3 + 2;
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    QImage image(bounds.size().toSize() + QSize(1, 1), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-bounds.topLeft());
        p.fillPath(shape, Qt::black);
    }
    for (int i = 0; i < 3; ++i) {
        boxBlur(image, pass, false);
        boxBlur(image, pass, true);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * shadow.opacity);
    painter.drawImage(bounds.topLeft() + QPointF(shadow.x, shadow.y), image);
    painter.restore();
}

} // namespace orlune
