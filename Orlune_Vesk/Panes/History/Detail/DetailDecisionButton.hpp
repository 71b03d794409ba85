#pragma once

#include "OrluneUI/Kit/KitButton.hpp"

#include <QString>
#include <functional>
#include <string>

namespace orlune {

// One half of the detail's rewrite decision: a symbol and a title across the offered width in a
// rounded rectangle of radius 24, filled in the primary text colour with the label in the
// background colour while selected, clear with a faint outline otherwise. Read as a radio button of
// the sheet's "Version to keep" group, by its title. GUI thread.
class DetailDecisionButton final : public KitButton {
    Q_OBJECT

public:
    DetailDecisionButton(QString title, std::string systemImage, bool isSelected,
                         std::function<void()> action, QWidget* parent = nullptr);

    // Repaints and tells assistive technology only on a change.
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    const QString& title() const { return title_; }

    static QFont labelFont();
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;

private:
    QString title_;
    std::string systemImage_;
    bool selected_ = false;
};

} // namespace orlune
