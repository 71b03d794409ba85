#pragma once

#include "OrluneUI/Kit/KitButton.hpp"

#include <QString>
#include <string>

namespace orlune {

// Copy and Paste under the tray panel's result: the title led by its symbol in sans 14
// semibold, centred across the full width, padded 8 above and below, in a rounded rectangle of
// radius 16 — on the accent colour with the on-accent label when prominent, on the surface
// with the primary text otherwise. Silent press; its focus ring is a capsule. GUI thread.
class MenuBarActionButton final : public KitButton {
    Q_OBJECT

public:
    MenuBarActionButton(QString title, std::string symbol, bool prominent,
                        std::function<void()> action, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const std::string& symbol() const { return symbol_; }
    bool isProminent() const { return prominent_; }

    static QFont labelFont();
    static constexpr double kVerticalPadding = 8;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;

private:
    QString title_;
    std::string symbol_;
    bool prominent_;
};

} // namespace orlune
