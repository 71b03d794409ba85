#pragma once

#include "OrluneUI/Kit/KitColor.hpp"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <string>

class QPainter;

namespace orlune {

class KitLabel;
class SymbolView;

// The icon-and-title label of the content components: a symbol as tall as the title's line and
// as heavy as its font, 8 points before the title.
struct IconTitle {
    IconTitle() = delete;

    static constexpr double gap = 8;

    // The symbol's point size for a title in `font`.
    static double symbolSize(const QFont& font);
    // The width of the symbol, the gap and one line of `title`.
    static double lineWidth(const QString& title, const QFont& font);
    // Draws symbol and title as one line centred in `rect`; a title too wide shrinks down to
    // `minimumScale` of its size and is then cut at the end.
    static void paintCentered(QPainter& painter, const QRectF& rect, const std::string& symbol,
                              const QString& title, QFont font, const QColor& color,
                              double minimumScale);
};

// An icon-and-title label as a widget: the symbol (hidden from assistive technology) beside a
// title that wraps onto as many lines as it needs, leading-aligned; read as the title.
class IconTitleLabel final : public QWidget {
    Q_OBJECT

public:
    IconTitleLabel(std::string symbol, QString title, QFont font, KitColor color,
                   QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSymbol(std::string symbol);
    void setColor(KitColor color);
    KitLabel* titleLabel() const { return title_; }
    SymbolView* symbolView() const { return symbol_; }

private:
    SymbolView* symbol_;
    KitLabel* title_;
};

} // namespace orlune
