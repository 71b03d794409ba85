#pragma once

#include "Core/Async/Executor.hpp"
#include "OrluneUI/Kit/KitColor.hpp"

#include <QPen>
#include <QWidget>
#include <optional>

namespace orlune {

class DisplayFrameClock;

// The decorative listening indicator: concentric circle outlines that grow from half size to
// full while fading out, started one after another so that they ripple outward evenly (ring k
// waits duration ÷ max(count, 1) × k after coming on screen). Under reduce motion they are
// still, faint rings on top of each other. Frames run at the display's rate only while the
// rings are shown and moving; hidden or under reduce motion no timer runs. A negative ring
// count, like 0, draws nothing in its diameter × diameter frame; a duration that is not above
// 0 shows the rings at rest without moving. Hidden from assistive technology. GUI thread.
class ListeningRings final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        int ringCount = 0;
        // Width and height of the group and of every ring's frame, in points.
        double diameter = 0;
        KitColor color = KitColor::fixed("#000000");
        double lineWidth = 0;
        // One ring's growth, in seconds.
        double duration = 0;
    };

    // How one ring is drawn: its scale about the centre and its opacity.
    struct RingLook {
        double scale = 0;
        double opacity = 0;
        bool operator==(const RingLook&) const = default;
    };

    explicit ListeningRings(Options options, QWidget* parent = nullptr);
    ~ListeningRings() override;

    const Options& options() const { return options_; }
    // How long ring `index` waits before its loop starts, in seconds.
    double delay(int index) const;
    // Ring `index` `elapsed` seconds after its loop was (re)started: at rest (0.5, 0.5) before
    // its delay, then growing to 1 while fading to 0 on an ease-out curve, over and over.
    RingLook look(int index, double elapsed) const;
    // The still look under reduce motion: 0.82 and 0.18.
    static RingLook stillLook() { return {0.82, 0.18}; }
    // Every ring as drawn now; empty for no rings.
    std::vector<RingLook> drawnLooks() const;
    bool isFrameClockRunning() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    int drawnCount() const;
    RingLook drawnLook(int index, bool still, double elapsed) const;
    // Seconds since the loops started; negative before the rings first showed.
    double elapsed() const;
    bool moves() const;
    void restart();
    void refreshClock();

    Options options_;
    DisplayFrameClock* frames_;
    // When the loops started: on coming on screen, and again when reduce motion turns off.
    std::optional<Executor::TimePoint> start_;
    bool reduceMotion_ = false;
    QPen pen_;
    std::optional<Appearance> penFor_;
};

} // namespace orlune
