#pragma once

#include "OrluneUI/Kit/OrluneShadow.hpp"

#include <QGraphicsDropShadowEffect>

namespace orlune {

// An OrluneShadow under a widget, with the widget and its shadow drawn together at one opacity
// (a widget takes a single graphics effect, so fading and shadow must be one). GUI thread.
class FadedShadowEffect final : public QGraphicsDropShadowEffect {
    Q_OBJECT

public:
    FadedShadowEffect(const OrluneShadow& shadow, QObject* parent = nullptr);

    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

protected:
    void draw(QPainter* painter) override;

private:
    double opacity_ = 1;
};

} // namespace orlune
