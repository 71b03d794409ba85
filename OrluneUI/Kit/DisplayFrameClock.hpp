#pragma once

#include <QBasicTimer>
#include <QObject>
#include <functional>

class QWidget;

namespace orlune {

// Calls back once per display frame while running, at the refresh rate of the screen its owner
// is on (60 Hz where the screen gives none). The timer exists only while running: a view that
// stops the clock when it is hidden or when reduce motion is on leaves no timer behind. Frame
// times come from KitEnvironment::now, not from the timer, so tests step a virtual clock.
// GUI thread.
class DisplayFrameClock final : public QObject {
    Q_OBJECT

public:
    // A child of `owner`; `onFrame` runs on every frame while running.
    DisplayFrameClock(QWidget* owner, std::function<void()> onFrame);

    // Starts or stops; starting again while running keeps the timer (and its rate) as it is.
    void setRunning(bool running);
    bool isRunning() const { return timer_.isActive(); }
    // The frame interval for the owner's screen, in milliseconds.
    int intervalMilliseconds() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QWidget* owner_;
    std::function<void()> onFrame_;
    QBasicTimer timer_;
};

} // namespace orlune
