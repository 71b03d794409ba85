// The pieced shadow that painted lists draw under each card.

#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/OrluneShadow.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace orlune {
namespace {

QImage shadowOf(const QRectF& rect, double ratio) {
    QImage image((QSizeF(400, 300) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    KitShadow::paintRoundedRect(p, rect, 24, OrluneShadow::card);
    return image;
}

int alphaAt(const QImage& image, QPointF point) {
    return qAlpha(image.pixel((point * image.devicePixelRatio()).toPoint()));
}

TEST(KitShadow, APiecedShadowFallsBelowTheShapeAndFadesOut) {
    const QRectF card(100, 60, 200, 120);
    for (const double ratio : {1.0, 2.0}) {
        const QImage image = shadowOf(card, ratio);
        const int below = alphaAt(image, QPointF(200, card.bottom() + 6));
        const int above = alphaAt(image, QPointF(200, card.top() - 1));
        EXPECT_GT(below, 10) << ratio << ": the shadow lies below (12 points down)";
        EXPECT_LE(above, below) << ratio;
        EXPECT_EQ(alphaAt(image, QPointF(200, card.bottom() + 40)), 0) << ratio << ": it ends";
        EXPECT_EQ(alphaAt(image, QPointF(200, 120)), 0) << ratio << ": the middle is the shape's";
        EXPECT_NEAR(alphaAt(image, QPointF(card.left() - 6, 130)),
                    alphaAt(image, QPointF(card.right() + 6, 130)), 1)
            << ratio << ": left and right alike (to a pixel's rounding)";
        EXPECT_LE(below, static_cast<int>(255 * OrluneShadow::card.opacity) + 1) << ratio;
    }
    // Any width draws the same edge.
    const QImage wide = shadowOf(QRectF(20, 60, 360, 120), 1);
    EXPECT_EQ(alphaAt(wide, QPointF(200, 186)), alphaAt(shadowOf(card, 1), QPointF(200, 186)));
}

} // namespace
} // namespace orlune
