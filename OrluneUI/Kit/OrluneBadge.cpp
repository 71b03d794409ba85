#include "OrluneUI/Kit/OrluneBadge.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orlune {
namespace {

constexpr double kPaddingX = 12;
constexpr double kPaddingY = 4;
constexpr double kIconGap = 4;

QSize ceilSize(QSizeF s) {
    return QSize(static_cast<int>(std::ceil(s.width())), static_cast<int>(std::ceil(s.height())));
}

QString hintText() {
    return QStringLiteral("Polished from your words \u2014 click to compare");
}

// The hint's paddings, symbols and the stack's spacing around its text.
constexpr double kHintPaddingX = 12;
constexpr double kHintPaddingY = 8;
constexpr double kHintSpacing = 8;

double hintChrome() {
    return 2 * kHintPaddingX + OrluneIconSize::xs + 2 * kHintSpacing + OrluneIconSize::xxs;
}

double hintTextHeight(double textWidth) {
    const double text = KitPainting::wrappedHeight(hintText(), OrluneFonts::caption(), textWidth);
    return std::max(text, OrluneIconSize::xs * 1.2);
}

} // namespace

OrluneBadge::Colors OrluneBadge::colors(OrluneBadgeTone tone, OrluneBadgeEmphasis emphasis) {
    const bool solid = emphasis == OrluneBadgeEmphasis::solid;
    switch (tone) {
    case OrluneBadgeTone::neutral:
        return solid ? Colors{OrluneColors::textPrimary, 1, OrluneColors::onInverseSecondary}
                     : Colors{OrluneColors::surfaceMuted, 1, OrluneColors::textSecondary};
    case OrluneBadgeTone::accent:
        return solid ? Colors{OrluneColors::primary, 1, OrluneColors::onPrimary}
                     : Colors{OrluneColors::surfaceMuted, 1, OrluneColors::accent};
    case OrluneBadgeTone::success:
        return solid ? Colors{OrluneColors::confirmFill, 1, OrluneColors::onConfirm}
                     : Colors{OrluneColors::surfaceMuted, 1, OrluneColors::accent};
    case OrluneBadgeTone::info:
        return solid ? Colors{OrluneColors::primary, 1, OrluneColors::onPrimary}
                     : Colors{OrluneColors::infoWash, 1, OrluneColors::info};
    case OrluneBadgeTone::inverse:
        return {OrluneColors::heroText, 0.14, OrluneColors::heroText};
    }
    return {OrluneColors::surfaceMuted, 1, OrluneColors::textSecondary};
}

QSizeF OrluneBadge::naturalSize(const Content& content) {
    const QFont font = KitPainting::tracked(OrluneFonts::caption2(), content.tracking);
    const QSizeF text = KitPainting::lineSize(content.text, font);
    const double icon = content.systemImage ? OrluneIconSize::xxs + kIconGap : 0;
    return {text.width() + icon + 2 * kPaddingX, text.height() + 2 * kPaddingY};
}

void OrluneBadge::paint(QPainter& p, const QRectF& rect, const Content& content,
                        Appearance appearance) {
    const Colors c = colors(content.tone, content.emphasis);
    const QSizeF size = naturalSize(content);
    const QRectF capsule(rect.center().x() - std::min(size.width(), rect.width()) / 2,
                         rect.center().y() - size.height() / 2,
                         std::min(size.width(), rect.width()), size.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(KitShapes::capsule(capsule), c.fill.resolve(appearance, c.fillOpacity));
    const QColor fg = c.text.resolve(appearance);
    double x = capsule.left() + kPaddingX;
    if (content.systemImage) {
        OrluneSymbols::paint(p, QRectF(x, capsule.top(), OrluneIconSize::xxs, capsule.height()),
                             *content.systemImage, OrluneIconSize::xxs, OrluneIconWeight::standard,
                             fg);
        x += OrluneIconSize::xxs + kIconGap;
    }
    const QFont font = KitPainting::tracked(OrluneFonts::caption2(), content.tracking);
    KitPainting::drawLine(
        p, QRectF(x, capsule.top(), capsule.right() - kPaddingX - x, capsule.height()),
        content.text, font, fg);
    p.restore();
}

OrluneBadge::OrluneBadge(QString text, std::optional<std::string> systemImage, OrluneBadgeTone tone,
                         OrluneBadgeEmphasis emphasis, double tracking, QWidget* parent)
    : QWidget(parent)
    , content_{std::move(text), std::move(systemImage), tone, emphasis, tracking} {
    KitAccessibility::setRole(this, QAccessible::StaticText);
    KitAccessibility::setLabel(this, content_.text);
    KitAccessibility::setCombined(this, true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

OrluneBadge* OrluneBadge::cleaned(QWidget* parent) {
    return new OrluneBadge(QStringLiteral("Cleaned up with AI"), "sparkles",
                           OrluneBadgeTone::success, OrluneBadgeEmphasis::subtle, 0, parent);
}

QSize OrluneBadge::sizeHint() const {
    return ceilSize(naturalSize(content_));
}

void OrluneBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), content_, KitEnvironment::appearance(this));
}

PolishedCompareHint::PolishedCompareHint(QWidget* parent)
    : QWidget(parent) {
    KitAccessibility::setRole(this, QAccessible::StaticText);
    KitAccessibility::setLabel(
        this, QStringLiteral("Polished from your words. Click to compare and revert."));
    KitAccessibility::setCombined(this, true);
    // As high as its text at the width it gets.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSizeF PolishedCompareHint::naturalSize() {
    const QSizeF text = KitPainting::lineSize(hintText(), OrluneFonts::caption());
    return {hintChrome() + text.width(),
            std::max(text.height(), OrluneIconSize::xs * 1.2) + 2 * kHintPaddingY};
}

QSize PolishedCompareHint::sizeHint() const {
    return ceilSize(naturalSize());
}

QSize PolishedCompareHint::minimumSizeHint() const {
    double word = 0;
    for (const QString& part : hintText().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        word = std::max(word, KitPainting::lineSize(part, OrluneFonts::caption()).width());
    }
    // The height is the one line's: layouts ask heightForWidth for the height at a width.
    return QSize(static_cast<int>(std::ceil(hintChrome() + word)), sizeHint().height());
}

int PolishedCompareHint::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(heightAt(width)));
}

double PolishedCompareHint::heightAt(double width) {
    const QSizeF oneLine = naturalSize();
    if (width >= oneLine.width()) {
        return oneLine.height();
    }
    const double textWidth = std::max(1.0, width - hintChrome());
    return hintTextHeight(textWidth) + 2 * kHintPaddingY;
}

void PolishedCompareHint::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), KitEnvironment::appearance(this));
}

void PolishedCompareHint::paint(QPainter& p, const QRectF& r, Appearance a) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(KitShapes::capsule(r), OrluneColors::surfaceMuted.resolve(a));
    const QColor fg = OrluneColors::accent.resolve(a);
    double x = r.left() + kHintPaddingX;
    OrluneSymbols::paint(p, QRectF(x, r.top(), OrluneIconSize::xs, r.height()), "wand.and.sparkles",
                         OrluneIconSize::xs, OrluneIconWeight::standard, fg);
    x += OrluneIconSize::xs + kHintSpacing;
    const QRectF chevron(r.right() - kHintPaddingX - OrluneIconSize::xxs, r.top(),
                         OrluneIconSize::xxs, r.height());
    const double textWidth = chevron.left() - kHintSpacing - x;
    const QFont font = OrluneFonts::caption();
    if (KitPainting::lineSize(hintText(), font).width() <= textWidth + 0.5) {
        KitPainting::drawLine(p, QRectF(x, r.top(), textWidth, r.height()), hintText(), font, fg);
    } else {
        // Wrapped lines, centred as a block beside the symbols.
        const double height = KitPainting::wrappedHeight(hintText(), font, textWidth);
        KitPainting::drawWrapped(p, QRectF(x, r.center().y() - height / 2, textWidth, height),
                                 hintText(), font, fg);
    }
    OrluneSymbols::paint(p, chevron, "chevron.right", OrluneIconSize::xxs,
                         OrluneIconWeight::standard, fg);
    p.restore();
}

} // namespace orlune
