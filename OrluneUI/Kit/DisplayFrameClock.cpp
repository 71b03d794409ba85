#include "OrluneUI/Kit/DisplayFrameClock.hpp"

#include <QScreen>
#include <QTimerEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace orlune {

DisplayFrameClock::DisplayFrameClock(QWidget* owner, std::function<void()> onFrame)
    : QObject(owner)
    , owner_(owner)
    , onFrame_(std::move(onFrame)) {}

void DisplayFrameClock::setRunning(bool running) {
    if (running == timer_.isActive()) {
        return;
    }
    if (running) {
        timer_.start(intervalMilliseconds(), Qt::PreciseTimer, this);
    } else {
        timer_.stop();
    }
}

int DisplayFrameClock::intervalMilliseconds() const {
    const QScreen* screen = owner_->screen();
    const double rate = screen != nullptr ? screen->refreshRate() : 0.0;
    const double hz = rate >= 1 ? rate : 60.0;
    // Rounded down: a frame a little early is drawn, one late is missed.
    return std::max(1, static_cast<int>(std::floor(1000.0 / hz)));
}

void DisplayFrameClock::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    if (onFrame_) {
        onFrame_();
    }
}

} // namespace orlune
