#pragma once

#include "OrluneUI/Kit/AnimatedValue.hpp"
#include "OrluneUI/Kit/Appearance.hpp"
#include "OrluneUI/Kit/KitColor.hpp"
#include "OrluneUI/Kit/PressableButtonStyle.hpp"

#include <QAbstractButton>
#include <functional>
#include <optional>

namespace orlune {

class FocusRing;

// The base of the kit's buttons: clicks, keyboard activation (Space, Return), hover, the press
// style, an optional focus ring, loading, and the action run once per click. Subclasses only paint.
// Buttons take focus from the keyboard, not from clicks. GUI thread.
class KitButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit KitButton(QWidget* parent = nullptr);
    ~KitButton() override;

    // Runs on every click of an enabled button.
    void setAction(std::function<void()> action);
    // The press style; nullopt is the platform's plain style (no scaling, no dimming).
    void setPressStyle(std::optional<PressableButtonStyle> style);
    // Draws the kit's focus ring with that corner radius, around a shape drawn `inset` inside
    // the button's frame.
    void setFocusRing(double cornerRadius, double inset = 0);
    FocusRing* focusRing() const { return ring_; }

    // A loading button is disabled: clicks do nothing and it is drawn faded.
    void setLoading(bool loading);
    bool isLoading() const { return loading_; }
    bool isHovered() const { return hovered_; }

    // The look the press style targets now, and the scale and opacity drawn at this moment.
    PressableButtonStyle::Look look() const;
    double drawnScale() const;
    double drawnOpacity() const;

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Paints the button's content into `rect` (the whole widget); the press transform and
    // opacity are already applied.
    virtual void paintButton(QPainter& painter, const QRectF& rect) = 0;
    // The environment (appearance, reduce motion) changed.
    virtual void environmentChanged() {}

    Appearance appearance() const;
    bool reduceMotion() const;
    QColor resolve(const KitColor& color, double opacity = 1) const;
    // Fills `shape` with textPrimary at 6 % while hovered.
    void paintHoverWash(QPainter& painter, const QPainterPath& shape) const;

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Return and Enter press a focused button too, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void pressedChanged();

    std::function<void()> action_;
    std::optional<PressableButtonStyle> style_ = PressableButtonStyle{};
    FocusRing* ring_ = nullptr;
    bool loading_ = false;
    bool hovered_ = false;
    AnimatedValue scale_{1};
    AnimatedValue dim_{1};
};

} // namespace orlune
