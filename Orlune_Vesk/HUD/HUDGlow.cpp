#include "Orlune_Vesk/HUD/HUDGlow.hpp"

#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "Orlune_Vesk/HUD/HUDLook.hpp"

#include <QConicalGradient>
#include <QPainter>
#include <cmath>
#include <numbers>

namespace orlune {

namespace {

QColor hero(const KitColor& color) {
    return color.resolve(Appearance::dark);
}

} // namespace

bool HUDGlow::moves(const HotKeyHUDStage& stage) {
    return stage.isCapturing() || stage.isProcessing();
}

HUDGlow::Look HUDGlow::look(const HotKeyHUDStage& stage) {
    using K = HotKeyHUDStage::Kind;
    Look look;
    look.inner =
        stage.isFailure() ? hero(OrluneColors::heroDanger) : hero(OrluneColors::heroAccent);
    look.outer = moves(stage) ? hero(OrluneColors::heroWarning) : look.inner;
    if (stage.isDelivered()) {
        look.colors = {hero(OrluneColors::heroAccentLight), hero(OrluneColors::heroAccent),
                       hero(OrluneColors::heroAccentLight)};
        look.strength = 0.6;
    } else if (stage.isFailure()) {
        look.colors = {hero(OrluneColors::heroDanger), hero(OrluneColors::heroWarning),
                       hero(OrluneColors::heroDanger)};
        look.strength = 0.6;
    } else {
        look.colors = HUDLook::spectrum();
        if (stage.isProcessing()) {
            look.strength = 0.95;
            look.rate = 140;
        } else if (stage.kind() == K::paused) {
            look.strength = 0.4;
            look.rate = 24;
        } else if (stage.isCapturing()) {
            look.strength = 0.85;
            look.rate = 24;
        } else {
            look.strength = 0.4; // idle
        }
    }
    return look;
}

double HUDGlow::pulse(double seconds, bool moving) {
    return moving ? 0.5 + 0.5 * std::sin(2 * std::numbers::pi * seconds / 2.8) : 0.5;
}

double HUDGlow::angle(double seconds, const Look& look, bool moving) {
    return moving ? std::fmod(seconds * look.rate, 360.0) : 0;
}

void HUDGlow::paint(QPainter& p, const QRectF& rect, double radius, const HotKeyHUDStage& stage,
                    double seconds, bool moving) {
    const Look l = look(stage);
    const double pv = pulse(seconds, moving);
    const double a = angle(seconds, l, moving);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.75 + 0.25 * pv);
    // The shadows: widening translucent outlines, the outer then the inner.
    auto halo = [&](const QColor& color, double reach, double opacity) {
        // Touching rings, each a step further out and fainter: a soft falloff.
        constexpr int kSteps = 12;
        const double width = reach / kSteps;
        for (int step = 0; step < kSteps; ++step) {
            const double spread = width * (step + 0.5);
            const double fall = 1.0 - double(step) / kSteps;
            QColor c = color;
            c.setAlphaF(static_cast<float>(std::clamp(opacity * fall * fall * 0.5, 0.0, 1.0)));
            p.setPen(QPen(c, width + 0.5));
            p.setBrush(Qt::NoBrush);
            p.drawPath(KitShapes::roundedRect(rect.adjusted(-spread, -spread, spread, spread),
                                              radius + spread));
        }
    };
    halo(l.outer, 20, (0.4 + 0.35 * pv) * l.strength);
    halo(l.inner, 9, (0.7 + 0.3 * pv) * l.strength);
    QConicalGradient gradient(rect.center(), -a);
    for (std::size_t i = 0; i < l.colors.size(); ++i) {
        gradient.setColorAt(double(i) / double(l.colors.size() - 1 == 0 ? 1 : l.colors.size() - 1),
                            l.colors[i]);
    }
    p.setPen(QPen(QBrush(gradient), 1.5));
    p.drawPath(KitShapes::roundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), radius));
    p.restore();
}

} // namespace orlune
