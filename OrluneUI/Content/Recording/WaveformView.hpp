#pragma once

#include "OrluneUI/Kit/AnimatedValue.hpp"
#include "OrluneUI/Kit/KitColor.hpp"
#include "OrluneUI/Kit/OrluneWaveformMetrics.hpp"

#include <QBasicTimer>
#include <QBrush>
#include <QWidget>
#include <optional>
#include <vector>

class QPainter;

namespace orlune {

class DisplayFrameClock;
class LiveAudioLevel;

// The bar waveform: a short row of capsules whose heights show the input level, from one of
// three sources. The tray panel places it with OrluneWaveformMetrics::menuBar, the in-window
// recording overlay with ::hud, both with defaultColors().
//
// - levels: exactly these levels; a new list glides there (0.12 s ease-in-out per bar).
// - live: the level history, sampled ten times a second while shown, each bar gliding to its
//   new height at the display's rate. It only reads the history.
// - demo: a crest travelling left to right, one cycle every 1.1 s, at the display's rate;
//   under reduce motion the still row at phase 0.4.
//
// Nothing runs while the view is hidden: no sampling, no frames. Under reduce motion no frame
// clock runs and heights change at once (a live view still samples, or it would freeze).
// Decorative: hidden from assistive technology. Frame times come from KitEnvironment::now.
// GUI thread.
class WaveformView final : public QWidget {
    Q_OBJECT

public:
    class Source {
    public:
        enum class Kind {
            levels,
            live,
            demo,
        };
        static Source levels(std::vector<float> levels) {
            return Source(Kind::levels, std::move(levels));
        }
        static Source live() { return Source(Kind::live, {}); }
        static Source demo() { return Source(Kind::demo, {}); }

        Kind kind() const { return kind_; }
        // The list of a levels source; empty for the others.
        const std::vector<float>& levelList() const { return levels_; }
        // Same case and, for levels, equal lists element by element.
        bool operator==(const Source&) const = default;

    private:
        Source(Kind kind, std::vector<float> levels)
            : kind_(kind)
            , levels_(std::move(levels)) {}
        Kind kind_;
        std::vector<float> levels_;
    };

    // heroAccentMuted, heroAccent, heroAccentLight, in turn from the first bar.
    static const std::vector<KitColor>& defaultColors();

    // Takes bar count, heights, width and spacing from `metrics` (its canvas size is not used).
    // A bar count of 0 or below draws an empty row maxHeight tall; an empty colour list draws
    // no bars at all.
    WaveformView(Source source, const OrluneWaveformMetrics& metrics, std::vector<KitColor> colors,
                 QWidget* parent = nullptr);
    ~WaveformView() override;

    void setSource(Source source);
    const Source& source() const { return source_; }
    // The history the live source reads; LiveAudioLevel::shared() unless set. Not owned.
    void setLevelHistory(const LiveAudioLevel* history);

    // Reads the history now, as each tick of the live sampling does.
    void sample();
    // The bar heights drawn at the environment's time.
    std::vector<double> drawnHeights() const;
    // Draws the row as it is at the environment's time, centred in `frame` (the paint event does
    // this over the whole view). Allocates nothing once the view has drawn a first time.
    void paintRow(QPainter& painter, const QRectF& frame) const;
    // Whether the frame clock or the live sampling runs now.
    bool isFrameClockRunning() const;
    bool isSampling() const { return sampling_.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;

private:
    int barCount() const;
    bool reduceMotion() const;
    // Recomputes the targets for a levels or live source and moves the bars toward them.
    void retarget();
    void onFrame();
    // Starts and stops the sampling and the frame clock for visibility, source and motion.
    void refreshClocks();
    bool barsMoving() const;
    // Fills heights_ for the time `now`; allocates nothing once the buffers have grown.
    void computeHeights(Executor::TimePoint now) const;
    // One brush per colour for the appearance drawn, made when it changes.
    void refreshBrushes(Appearance appearance) const;

    Source source_;
    OrluneWaveformMetrics metrics_;
    std::vector<KitColor> colors_;
    const LiveAudioLevel* history_;
    DisplayFrameClock* frames_;
    QBasicTimer sampling_;
    std::vector<AnimatedValue> bars_;
    std::vector<float> samples_;
    std::vector<double> targets_;
    mutable std::vector<double> heights_;
    mutable std::vector<QBrush> brushes_;
    mutable std::optional<Appearance> brushesFor_;
};

} // namespace orlune
