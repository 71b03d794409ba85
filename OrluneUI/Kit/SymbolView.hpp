#pragma once

#include "OrluneUI/Kit/KitColor.hpp"

#include <QFont>
#include <QWidget>
#include <string>

namespace orlune {

// One symbol glyph as a widget, in a frame of its own (by default as large as the glyph).
// Decorative: hidden from assistive technology. GUI thread.
class SymbolView final : public QWidget {
    Q_OBJECT

public:
    SymbolView(std::string name, double size, QFont::Weight weight, KitColor color,
               QWidget* parent = nullptr);

    void setSymbol(std::string name);
    const std::string& symbol() const { return name_; }
    void setColor(KitColor color, double opacity = 1);
    // A fixed frame width (the glyph stays centred); 0 takes the glyph's own width.
    void setFrameWidth(double width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
    double size_;
    QFont::Weight weight_;
    KitColor color_;
    double opacity_ = 1;
    double frameWidth_ = 0;
};

} // namespace orlune
