#pragma once

// moc cannot parse the standard concepts under the content; it needs none of it.
#ifndef Q_MOC_RUN
#include "OrluneFeatures/HUD/HUDPillContent.hpp"
#endif

#include <QWidget>
#include <optional>

namespace orlune {

class DisplayFrameClock;

// The round badge at the pill's leading end, 36 points: a microphone, a pause sign, a spinning
// arc while the take is processed, a check mark once delivered, an arrow for a sent paste, an
// exclamation mark for nothing or a failure. The arc turns once every 1.2 s, only while shown
// and motion is allowed; under reduce motion it stands still from the top. Decorative: hidden
// from assistive technology. GUI thread.
class HUDStatusOrb final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSize = 36;

    explicit HUDStatusOrb(QWidget* parent = nullptr);

    void setOrb(HUDPillContent::Orb orb);
    HUDPillContent::Orb orb() const { return orb_; }
    bool isFrameClockRunning() const;
    // The arc's rotation in degrees at the environment's time.
    double arcAngle() const;
    // The success mark's scale (0.55 to 1, popping in) and how much of its check is drawn
    // (0 to 1, from 0.12 s for 0.34 s) at the environment's time; whole under reduce motion.
    double markScale() const;
    double markDrawn() const;

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refreshClock();

    double markSeconds() const;

    HUDPillContent::Orb orb_ = HUDPillContent::Orb::microphone;
    // When the success mark came in.
    std::optional<double> markStart_;
    DisplayFrameClock* frames_;
};

} // namespace orlune
