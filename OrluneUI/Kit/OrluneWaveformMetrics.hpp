#pragma once

namespace orlune {

// Size presets of the recording waveform.
struct OrluneWaveformMetrics {
    int barCount = 0;
    double minHeight = 0;
    double maxHeight = 0;
    double barWidth = 0;
    double spacing = 0;
    double canvasWidth = 0;
    double canvasHeight = 0;

    // The bar count as drawn: a negative count draws no bars.
    constexpr int drawnBarCount() const { return barCount < 0 ? 0 : barCount; }

    static const OrluneWaveformMetrics hud;
    static const OrluneWaveformMetrics menuBar;
    static const OrluneWaveformMetrics large;

    constexpr bool operator==(const OrluneWaveformMetrics&) const = default;
};

inline constexpr OrluneWaveformMetrics OrluneWaveformMetrics::hud{9, 6, 34, 3, 4, 90, 34};
inline constexpr OrluneWaveformMetrics OrluneWaveformMetrics::menuBar{5, 6, 26, 3, 4, 44, 26};
inline constexpr OrluneWaveformMetrics OrluneWaveformMetrics::large{23, 22, 150, 5, 5, 280, 160};

} // namespace orlune
