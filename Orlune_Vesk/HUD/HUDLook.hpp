#pragma once

#include "Core/Async/Executor.hpp"

#include <QColor>
#include <QLinearGradient>
#include <QRectF>
#include <vector>

class QPainter;
class QWidget;

namespace orlune {

// The HUD's look, shared by its pieces: always the dark hero palette, whatever the desktop's
// appearance. The surface is the rounded plate under every card and the pill.
struct HUDLook {
    HUDLook() = delete;

    static constexpr double kSurfaceRadius = 32;

    // heroGradientTop at the top of `rect` to heroGradientBottom at the bottom.
    static QLinearGradient backdrop(const QRectF& rect);
    // heroText at 0.14.
    static QColor hairline();
    // heroAccentLight, heroAccent, heroWarning, heroAccentMuted, heroAccentLight.
    static const std::vector<QColor>& spectrum();
    static QColor text(double opacity = 1);

    // The plate: filled with the backdrop, its hairline inside the edge.
    static void paintSurface(QPainter& painter, const QRectF& rect, double radius = kSurfaceRadius);
    // The plate's soft shadow below it (drawn by whoever has room around the plate).
    static void paintShadow(QPainter& painter, const QRectF& rect, double radius = kSurfaceRadius);

    // Seconds of the environment's clock, for the pieces whose motion is a function of time.
    static double seconds(const QWidget* widget);
};

} // namespace orlune
