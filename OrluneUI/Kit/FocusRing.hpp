#pragma once

#include "OrluneUI/Kit/KitColor.hpp"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <optional>

class QWidget;

namespace orlune {

// The kit's focus ring for one control, in place of the platform's: a 2-point rounded outline
// 4 points outside the control, in OrluneColors.info while the control has keyboard focus or
// its environment simulates focus, and clear otherwise. It is drawn by an overlay in the
// control's parent, so showing it never moves or resizes anything; where the parent has no room
// for the whole ring it is drawn at the parent's edge, so that no side of it is cut. GUI thread.
class FocusRing final : public QObject {
    Q_OBJECT

public:
    // Follows `control` until it is destroyed; `cornerRadius` is the ring's (not enlarged for
    // the 4-point offset). `inset` is for a control that draws its shape that far inside its
    // own frame (to leave room for an animation): the ring then follows the shape.
    FocusRing(QWidget* control, double cornerRadius, double inset = 0);
    ~FocusRing() override;

    // The shape the control draws, in its own coordinates, for a control that draws a smaller
    // shape than its hit area (a chip): the ring then follows that shape.
    void setShape(std::function<QRectF(const QRectF& controlRect)> shape);
    // Shows the ring also while `inner` (a field inside the control) has the focus.
    void followFocusOf(QWidget* inner);
    // The ring's colour where the control stands on a fill OrluneColors.info does not show on
    // (an inverted capsule); OrluneColors.info otherwise.
    void setColor(std::optional<KitColor> color);

    bool isShowing() const;
    // OrluneColors.info in the control's appearance while showing, transparent otherwise.
    QColor color() const;
    double cornerRadius() const { return radius_; }
    // Where the ring goes, in the coordinates of the control's parent; it is drawn inside the
    // part of it the parent shows (drawnArea).
    QRect area() const;
    QRect drawnArea() const;

    static constexpr double kOffset = 4;
    static constexpr double kWidth = 2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Overlay;
    void place();

    QWidget* control_;
    double radius_;
    double inset_;
    std::function<QRectF(const QRectF&)> shape_;
    QPointer<QWidget> inner_;
    std::optional<KitColor> color_;
    QPointer<Overlay> overlay_;
};

} // namespace orlune
