#pragma once

#include "OrluneUI/Kit/KitButton.hpp"

#include <QString>
#include <functional>
#include <string>

namespace orlune {

// The HUD's filled capsule button: a symbol and a title in bold 12-point onConfirm on
// heroAccent, 28 points high, padded 12 at the sides; the silent press style and a focus ring
// that follows the capsule. Read by its title unless given another label. GUI thread.
class HUDCapsuleButton final : public KitButton {
    Q_OBJECT

public:
    HUDCapsuleButton(QString title, std::string symbol, std::function<void()> action,
                     QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;

private:
    QString title_;
    std::string symbol_;
};

} // namespace orlune
