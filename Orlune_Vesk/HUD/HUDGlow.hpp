#pragma once

#include "OrluneFeatures/HUD/HotKeyHUDStage.hpp"

#include <QColor>
#include <QRectF>
#include <vector>

class QPainter;

namespace orlune {

// The coloured halo behind the pill: a thin rounded outline drawn with an angular gradient of
// the stage's colours, with two soft shadows, breathing and turning while a take is captured
// (24° a second) or processed (140° a second), still otherwise. Pure drawing.
struct HUDGlow {
    struct Look {
        std::vector<QColor> colors;
        double strength = 0;
        QColor inner;
        QColor outer;
        // Degrees per second; 0 for a still glow.
        double rate = 0;
        bool operator==(const Look&) const = default;
    };

    static Look look(const HotKeyHUDStage& stage);
    // Whether the stage moves (capturing or processing), before reduce motion.
    static bool moves(const HotKeyHUDStage& stage);
    // Pulse and angle at `seconds` for a moving glow; 0.5 and 0 for a still one.
    static double pulse(double seconds, bool moving);
    static double angle(double seconds, const Look& look, bool moving);

    // Draws around `rect` (the pill's frame) with `radius`.
    static void paint(QPainter& painter, const QRectF& rect, double radius,
                      const HotKeyHUDStage& stage, double seconds, bool moving);
};

} // namespace orlune
