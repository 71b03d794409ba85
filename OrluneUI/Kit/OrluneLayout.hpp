#pragma once

#include "OrluneUI/Kit/OrluneLayoutBand.hpp"

#include <QRectF>
#include <array>

namespace orlune {

// Widths of the application's windows, panes, columns and sheets. The panes name the widths
// they use; the kit names the ones it uses itself.
struct OrluneLayout {
    static constexpr double regularBreakpoint = 600;
    static constexpr double wideBreakpoint = 900;
    static constexpr double folderPickerMinWidth = 380;
    static constexpr double folderPickerMinHeight = 440;
    static constexpr double layoutSwitcherWidth = 150;

    // Every width in declaration order.
    static constexpr std::array<double, 39> widths{
        600, 900, 720, 560, 380, 420, 520, 480, 440, 420,  560, 480, 640,
        460, 620, 368, 640, 180, 540, 600, 640, 150, 180,  180, 220, 280,
        240, 280, 320, 160, 120, 160, 240, 880, 560, 1440, 900, 118, 84};

    // compact below 600, regular from 600 up to 900, wide from 900.
    static constexpr OrluneLayoutBand band(double width) {
        if (width < regularBreakpoint) {
            return OrluneLayoutBand::compact;
        }
        return width < wideBreakpoint ? OrluneLayoutBand::regular : OrluneLayoutBand::wide;
    }
    // 22 below 600, 28 from 600.
    static constexpr double horizontalPadding(double width) {
        return width < regularBreakpoint ? 22 : 28;
    }
    // The content of at most `maxWidth`, centred in `container`.
    static QRectF contentRect(const QRectF& container, double maxWidth);
};

} // namespace orlune
