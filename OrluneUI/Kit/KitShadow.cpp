#include "OrluneUI/Kit/KitShadow.hpp"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPointer>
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

namespace {

// Paints one card's shadow on the nearest ancestor with room for it (the shadow shows where the
// blur reaches 3 levels of 255: 0.3 of its radius past the card, moved by the offset), before
// that ancestor's children; never above a scroll area's content or the window.
class ShadowCaster final : public QObject {
public:
    ShadowCaster(QWidget* card, const OrluneShadow& shadow, double radius)
        : QObject(card)
        , card_(card)
        , shadow_(shadow)
        , radius_(radius) {
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == ground_ && event->type() == QEvent::Paint) {
            paint();
            return false;
        }
        switch (event->type()) {
        case QEvent::ParentChange:
            // The card may lie under another widget now: the old ground forgets it whole.
            if (ground_ != nullptr) {
                ground_->update();
            }
            [[fallthrough]];
        case QEvent::Resize:
            // Once the event is handled: following changes the filters being run.
            if (!pending_) {
                pending_ = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        pending_ = false;
                        follow();
                    },
                    Qt::QueuedConnection);
            }
            if (event->type() == QEvent::Resize) {
                repaintGround();
            }
            break;
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
            repaintGround();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QRectF seen(QWidget* in) const {
        const double reach = 0.3 * shadow_.radius;
        const QRectF card(QPointF(card_->mapTo(in, QPoint(0, 0))), QSizeF(card_->size()));
        return card.translated(shadow_.x, shadow_.y).adjusted(-reach, -reach, reach, reach);
    }
    static bool isScrolledContent(const QWidget* widget) {
        const QWidget* viewport = widget->parentWidget();
        const auto* area = viewport != nullptr
                               ? qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget())
                               : nullptr;
        return area != nullptr && area->viewport() == viewport;
    }
    // The ground, and every widget between it and the card, whose moves move the card.
    void follow() {
        for (const QPointer<QWidget>& w : watched_) {
            if (w != nullptr) {
                w->removeEventFilter(this);
            }
        }
        watched_.clear();
        if (ground_ != nullptr) {
            ground_->update();
        }
        ground_ = nullptr;
        watched_.emplace_back(card_);
        QWidget* at = card_->parentWidget();
        while (at != nullptr) {
            watched_.emplace_back(at);
            QWidget* up = at->parentWidget();
            const bool last = up == nullptr || at->isWindow() || isScrolledContent(at);
            if (at != card_->parentWidget() && (last || QRectF(at->rect()).contains(seen(at)))) {
                ground_ = at;
                break;
            }
            if (last) {
                ground_ = at;
                break;
            }
            at = up;
        }
        for (const QPointer<QWidget>& w : watched_) {
            w->installEventFilter(this);
        }
        repaintGround();
    }
    // The card still lies under its ground (a move to another parent is followed on the next
    // turn).
    bool grounded() const { return ground_ != nullptr && ground_->isAncestorOf(card_); }
    void repaintGround() {
        if (grounded()) {
            ground_->update(seen(ground_).adjusted(-4, -4, 4, 4).toAlignedRect());
        }
    }
    void paint() {
        if (!grounded() || !card_->isVisibleTo(ground_)) {
            return;
        }
        QPainter painter(ground_);
        painter.setRenderHint(QPainter::Antialiasing);
        KitShadow::paintRoundedRect(
            painter, QRectF(QPointF(card_->mapTo(ground_, QPoint(0, 0))), QSizeF(card_->size())),
            radius_, shadow_);
    }

    QWidget* card_;
    OrluneShadow shadow_;
    double radius_;
    std::vector<QPointer<QWidget>> watched_;
    QPointer<QWidget> ground_;
    bool pending_ = false;
};

} // namespace

void KitShadow::castBehind(QWidget* card, const OrluneShadow& shadow, double radius) {
    card->setGraphicsEffect(nullptr);
    new ShadowCaster(card, shadow, radius);
}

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

namespace {

// The pieces of a rounded rectangle's shadow at one radius, shadow and pixel ratio: the blurred
// tile's four corners as they are, and its four edges drawn out to a strip that is laid end to
// end along any length, so painting one copies pixels and scales none.
struct ShadowPieces {
    QImage corners[4];
    QImage top;
    QImage bottom;
    QImage left;
    QImage right;
    double corner = 0;
};

constexpr double kStrip = 256;

ShadowPieces makePieces(double r, const OrluneShadow& shadow, double scale) {
    const int pass = blurPass(shadow);
    const int margin = pass * 3 + 2;
    const double side = 2 * r + 2;
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, side, side), r, r);
    const QImage tile = blurred(square, pass, margin, scale);
    ShadowPieces pieces;
    pieces.corner = margin + r;
    const int c = static_cast<int>(std::lround(pieces.corner * scale));
    const int middle = static_cast<int>(std::lround((margin + r + 1) * scale));
    const int far = tile.width() - c;
    const int strip = static_cast<int>(std::lround(kStrip * scale));
    pieces.corners[0] = tile.copy(0, 0, c, c);
    pieces.corners[1] = tile.copy(far, 0, c, c);
    pieces.corners[2] = tile.copy(0, far, c, c);
    pieces.corners[3] = tile.copy(far, far, c, c);
    pieces.top = tile.copy(middle, 0, 1, c).scaled(strip, c);
    pieces.bottom = tile.copy(middle, far, 1, c).scaled(strip, c);
    pieces.left = tile.copy(0, middle, c, 1).scaled(c, strip);
    pieces.right = tile.copy(far, middle, c, 1).scaled(c, strip);
    for (QImage* image :
         {&pieces.corners[0], &pieces.corners[1], &pieces.corners[2], &pieces.corners[3],
          &pieces.top, &pieces.bottom, &pieces.left, &pieces.right}) {
        // The shadow's opacity goes into the pixels: drawing at full opacity copies faster.
        *image = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter fade(image);
        fade.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        fade.fillRect(image->rect(),
                      QColor(0, 0, 0, static_cast<int>(std::lround(255 * shadow.opacity))));
        fade.end();
        image->setDevicePixelRatio(scale);
    }
    return pieces;
}

// Lays `strip` end to end over `target` along its width (or height), the last piece cut; of
// its thickness only the part from `from` to `to` (in points), the rest being under the shape.
void layStrip(QPainter& painter, const QRectF& target, const QImage& strip, bool horizontal,
              double from, double to) {
    const double thickness = horizontal ? target.height() : target.width();
    from = std::clamp(from, 0.0, thickness);
    to = std::clamp(to, from, thickness);
    if (to <= from) {
        return;
    }
    const double length = horizontal ? target.width() : target.height();
    const double scale = strip.devicePixelRatio();
    for (double at = 0; at < length; at += kStrip) {
        const double piece = std::min(kStrip, length - at);
        const QRectF onto = horizontal
                                ? QRectF(target.left() + at, target.top() + from, piece, to - from)
                                : QRectF(target.left() + from, target.top() + at, to - from, piece);
        const QRectF source = horizontal
                                  ? QRectF(0, from * scale, piece * scale, (to - from) * scale)
                                  : QRectF(from * scale, 0, (to - from) * scale, piece * scale);
        painter.drawImage(onto, strip, source);
    }
}

} // namespace

void KitShadow::paintRoundedRect(QPainter& painter, const QRectF& rect, double radius,
                                 const OrluneShadow& shadow) {
    const double r = std::ceil(std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2));
    const double scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1;
    static QHash<QString, ShadowPieces> cache;
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(r).arg(shadow.radius).arg(shadow.opacity).arg(scale);
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.insert(key, makePieces(r, shadow, scale));
    }
    const ShadowPieces& pieces = *it;
    const double margin = reach(shadow);
    const QRectF outer =
        rect.adjusted(-margin, -margin, margin, margin).translated(shadow.x, shadow.y);
    const double c = pieces.corner;
    painter.save();
    painter.drawImage(outer.topLeft(), pieces.corners[0]);
    painter.drawImage(QPointF(outer.right() - c, outer.top()), pieces.corners[1]);
    painter.drawImage(QPointF(outer.left(), outer.bottom() - c), pieces.corners[2]);
    painter.drawImage(QPointF(outer.right() - c, outer.bottom() - c), pieces.corners[3]);
    const double innerWidth = outer.width() - 2 * c;
    const double innerHeight = outer.height() - 2 * c;
    if (innerWidth > 0) {
        // Only what lies outside the shape: it covers the rest of each edge.
        layStrip(painter, QRectF(outer.left() + c, outer.top(), innerWidth, c), pieces.top, true, 0,
                 rect.top() - outer.top());
        layStrip(painter, QRectF(outer.left() + c, outer.bottom() - c, innerWidth, c),
                 pieces.bottom, true, rect.bottom() - (outer.bottom() - c), c);
    }
    if (innerHeight > 0) {
        layStrip(painter, QRectF(outer.left(), outer.top() + c, c, innerHeight), pieces.left, false,
                 0, rect.left() - outer.left());
        layStrip(painter, QRectF(outer.right() - c, outer.top() + c, c, innerHeight), pieces.right,
                 false, rect.right() - (outer.right() - c), c);
    }
    // The middle stays empty: the shape drawn over its shadow covers it.
    painter.restore();
}

} // namespace orlune
