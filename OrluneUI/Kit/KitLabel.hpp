#pragma once

#include "OrluneUI/Kit/KitColor.hpp"

#include <QFont>
#include <QWidget>

namespace orlune {

// A text drawn in a kit font and colour token: wrapped onto as many lines as it needs, or kept
// on one line and elided (at the end or in the middle). Shown verbatim; read as static text
// with the text as its label. GUI thread.
class KitLabel final : public QWidget {
    Q_OBJECT

public:
    enum class Lines {
        wrap,
        oneLineElideEnd,
        oneLineElideMiddle,
    };

    KitLabel(QString text, QFont font, KitColor color, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(KitColor color, double opacity = 1);
    void setFont(const QFont& font);
    void setLines(Lines lines);
    // Extra letter spacing in points.
    void setTracking(double tracking);
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return lines_ == Lines::wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont drawnFont() const;

    QString text_;
    QFont font_;
    KitColor color_;
    double opacity_ = 1;
    Lines lines_ = Lines::wrap;
    double tracking_ = 0;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace orlune
