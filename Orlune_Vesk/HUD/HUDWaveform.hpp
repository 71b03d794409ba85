#pragma once

#include "OrluneUI/Content/Recording/FlowingWaveformGeometry.hpp"
#include "OrluneUI/Content/Recording/LevelEnvelope.hpp"

#include <QBasicTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace orlune {

class DisplayFrameClock;

// The HUD's picture of the microphone, 196 × 46 points: three overlapping waves whose height
// follows the last input levels and that breathe in silence; while processing they sink and
// fade and a light sweeps along the centre line. Under reduce motion a level bar ten times a
// second instead. Runs only while shown: no frames, no ticks while hidden. Decorative: hidden
// from assistive technology. GUI thread.
class HUDWaveform final : public QWidget {
    Q_OBJECT

public:
    enum class Mode { live, processing };
    using Samples = std::function<std::vector<float>()>;

    static constexpr int kWidth = 196;
    static constexpr int kHeight = 46;

    // Without `samples`, the process's live input levels.
    explicit HUDWaveform(Mode mode, Samples samples = {}, QWidget* parent = nullptr);

    void setMode(Mode mode);
    Mode mode() const { return mode_; }
    // The whole drawing's opacity (a paused take dims it).
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

    // 0 while processing; else the peak of the last three levels, clamped, square-rooted.
    static double targetLevel(Mode mode, const std::vector<float>& samples);
    double targetLevel() const;

    // One frame's step of the envelopes at the environment's time (the paint does it).
    void advance();
    double level() const { return level_.value; }
    double processing() const { return processing_.value; }
    // Whether the frame clock or the reduced meter's tick runs.
    bool isAnimating() const;

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refreshClocks();
    void paintWaves(QPainter& painter);
    void paintMeter(QPainter& painter);

    Mode mode_;
    double opacity_ = 1;
    Samples samples_;
    LevelEnvelope level_{0, 0.045, 0.28};
    LevelEnvelope processing_{0, 0.16, 0.16};
    std::optional<double> last_;
    DisplayFrameClock* frames_;
    QBasicTimer meter_;
    std::vector<FlowingWaveformGeometry::Point> points_;
};

} // namespace orlune
