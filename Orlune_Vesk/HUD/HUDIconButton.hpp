#pragma once

#include "OrluneUI/Kit/KitButton.hpp"

#include <QColor>
#include <functional>
#include <string>

namespace orlune {

// A plain HUD button that is only a symbol in a square frame (close, cancel, send), read by
// the label it is given; a disabled one draws in its dimmed colour. GUI thread.
class HUDIconButton final : public KitButton {
    Q_OBJECT

public:
    struct Look {
        std::string symbol;
        double symbolSize = 11;
        QFont::Weight weight = QFont::Bold;
        QColor color;
        // The colour while disabled; `color` when invalid.
        QColor disabledColor;
        int frame = 28;
        // A circle behind the symbol; none when invalid.
        QColor fill;
    };

    HUDIconButton(Look look, QString label, std::function<void()> action,
                  QWidget* parent = nullptr);

    QSize sizeHint() const override { return {look_.frame, look_.frame}; }

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;

private:
    Look look_;
};

} // namespace orlune
