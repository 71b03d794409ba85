#include "OrluneUI/Kit/KitLabel.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <cmath>

namespace orlune {

KitLabel::KitLabel(QString text, QFont font, KitColor color, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , font_(std::move(font))
    , color_(color) {
    KitAccessibility::setRole(this, QAccessible::StaticText);
    KitAccessibility::setLabel(this, text_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void KitLabel::setText(const QString& text) {
    text_ = text;
    KitAccessibility::setLabel(this, text_);
    updateGeometry();
    update();
}

void KitLabel::setColor(KitColor color, double opacity) {
    color_ = color;
    opacity_ = opacity;
    update();
}

void KitLabel::setFont(const QFont& font) {
    font_ = font;
    updateGeometry();
    update();
}

void KitLabel::setLines(Lines lines) {
    lines_ = lines;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(lines == Lines::wrap);
    if (lines != Lines::wrap) {
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
    }
    setSizePolicy(policy);
    updateGeometry();
}

void KitLabel::setTracking(double tracking) {
    tracking_ = tracking;
    updateGeometry();
    update();
}

void KitLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QFont KitLabel::drawnFont() const {
    QFont f = font_;
    if (tracking_ != 0) {
        f.setLetterSpacing(QFont::AbsoluteSpacing, tracking_);
    }
    return f;
}

QSize KitLabel::sizeHint() const {
    const QFontMetricsF m(drawnFont());
    const double w = m.horizontalAdvance(text_);
    const QMargins margins = contentsMargins();
    return QSize(static_cast<int>(std::ceil(w)) + margins.left() + margins.right(),
                 static_cast<int>(std::ceil(m.height())) + margins.top() + margins.bottom());
}

QSize KitLabel::minimumSizeHint() const {
    if (lines_ == Lines::wrap) {
        const QFontMetricsF m(drawnFont());
        return QSize(0, static_cast<int>(std::ceil(m.height())));
    }
    return QSize(0, sizeHint().height());
}

int KitLabel::heightForWidth(int width) const {
    if (lines_ != Lines::wrap) {
        return sizeHint().height();
    }
    const QFontMetricsF m(drawnFont());
    const QRectF r = m.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | alignment_, text_);
    return static_cast<int>(std::ceil(std::max(r.height(), m.height())));
}

void KitLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(drawnFont());
    p.setPen(color_.resolve(KitEnvironment::appearance(this), opacity_));
    const QRectF r = QRectF(contentsRect());
    if (lines_ == Lines::wrap) {
        p.drawText(r, static_cast<int>(alignment_) | Qt::TextWordWrap, text_);
        return;
    }
    const QFontMetricsF m(p.font());
    const Qt::TextElideMode mode =
        lines_ == Lines::oneLineElideMiddle ? Qt::ElideMiddle : Qt::ElideRight;
    p.drawText(r, static_cast<int>(alignment_) | Qt::TextSingleLine,
               m.elidedText(text_, mode, r.width()));
}

} // namespace orlune
