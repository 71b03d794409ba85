#pragma once

#include "OrluneUI/Kit/KitButton.hpp"

#include <string>

namespace orlune {

// A word as a button in the platform's plain style (no fill, no press scaling): a font and a
// colour token, optionally led by a symbol as tall as the font and as heavy, optionally with a
// minimum hit area; faded while disabled.
class KitTextButton final : public KitButton {
    Q_OBJECT

public:
    KitTextButton(QString title, QFont font, KitColor color, std::function<void()> action,
                  QWidget* parent = nullptr);

    void setMinimumHitTarget(double side);
    // A symbol drawn before the title (empty: none); decorative, the title names the button.
    void setSymbol(std::string symbol);
    const std::string& symbol() const { return symbol_; }
    const QString& title() const { return title_; }
    const KitColor& color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;

private:
    double symbolBox() const;

    QString title_;
    std::string symbol_;
    QFont font_;
    KitColor color_;
    double minimum_ = 0;
};

} // namespace orlune
