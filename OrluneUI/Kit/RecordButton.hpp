#pragma once

#include "OrluneUI/Kit/AnimatedValue.hpp"
#include "OrluneUI/Kit/KitButton.hpp"

namespace orlune {

// The breathing of a recording record button: between 100 % and 106 % on the pulse animation
// while recording, steady at 100 % when idle or under reduce motion. A pure model.
class RecordPulse {
public:
    // Starts or stops the breathing for the new state.
    void update(bool recording, bool reduceMotion, Executor::TimePoint now);
    double scaleAt(Executor::TimePoint now) const;
    bool isBreathing(Executor::TimePoint now) const;

private:
    bool recording_ = false;
    AnimatedValue pulse_{1};
};

// The large round start/stop control: an 88-point disc in the primary text colour with a
// microphone while idle and a rounded stop square while recording. The disc sits in a frame 4
// points wider on every side, room for it at the top of a breath (106 %) and for the focus ring
// around it at rest. It never changes its state itself: every click runs the action, and the
// owner passes the new state.
class RecordButton final : public KitButton {
    Q_OBJECT

public:
    enum class State {
        idle,
        recording,
    };

    RecordButton(State state, std::function<void()> action, QWidget* parent = nullptr);

    void setState(State state);
    State state() const { return state_; }
    const RecordPulse& pulse() const { return pulse_; }

    // The room around the disc at rest.
    static constexpr double kMargin = 4;

    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;
    void environmentChanged() override;
    void showEvent(QShowEvent* event) override;

private:
    void updatePulse();

    State state_;
    RecordPulse pulse_;
};

} // namespace orlune
