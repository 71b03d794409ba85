#include "Orlune_Vesk/HUD/HUDLook.hpp"

#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"

#include <QPainter>
#include <chrono>

namespace orlune {

namespace {

QColor hero(const KitColor& color, double opacity = 1) {
    QColor c = color.resolve(Appearance::dark);
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

} // namespace

QLinearGradient HUDLook::backdrop(const QRectF& rect) {
    return OrluneColors::heroGradient(rect);
}

QColor HUDLook::hairline() {
    return hero(OrluneColors::heroText, 0.14);
}

QColor HUDLook::text(double opacity) {
    return hero(OrluneColors::heroText, opacity);
}

const std::vector<QColor>& HUDLook::spectrum() {
    static const std::vector<QColor> colors{
        hero(OrluneColors::heroAccentLight), hero(OrluneColors::heroAccent),
        hero(OrluneColors::heroWarning),     hero(OrluneColors::heroAccentMuted),
        hero(OrluneColors::heroAccentLight),
    };
    return colors;
}

void HUDLook::paintShadow(QPainter& p, const QRectF& rect, double radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Black at 0.35 spread over 18 points, 8 points down: thin widening rings.
    constexpr int kRings = 12;
    for (int ring = kRings; ring >= 1; --ring) {
        const double spread = ring * 18.0 / kRings;
        QColor shade(0, 0, 0);
        shade.setAlphaF(static_cast<float>(0.35 / kRings));
        p.setBrush(shade);
        const QRectF r = rect.adjusted(-spread, -spread + 8, spread, spread + 8);
        p.drawPath(KitShapes::roundedRect(r, radius + spread));
    }
    p.restore();
}

void HUDLook::paintSurface(QPainter& p, const QRectF& rect, double radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(backdrop(rect));
    p.drawPath(KitShapes::roundedRect(rect, radius));
    QPen hair(hairline(), 1);
    p.setPen(hair);
    p.setBrush(Qt::NoBrush);
    p.drawPath(KitShapes::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    p.restore();
}

double HUDLook::seconds(const QWidget* widget) {
    return std::chrono::duration<double>(KitEnvironment::now(widget).time_since_epoch()).count();
}

} // namespace orlune
