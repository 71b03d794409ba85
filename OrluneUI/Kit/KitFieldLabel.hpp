#pragma once

#include "OrluneUI/Kit/KitColor.hpp"

#include <QFont>
#include <QLabel>

namespace orlune {

// The visible title of a Qt field or combo box, drawn in a kit font and colour token and
// following the appearance. It is a QLabel whose buddy is the field, because that is how Qt
// tells assistive technology on Linux what a combo box is for: its name there is its current
// entry, and the label reaches the screen reader as the field's "labelled by" relation.
// GUI thread.
class KitFieldLabel final : public QLabel {
    Q_OBJECT

public:
    KitFieldLabel(const QString& text, const QFont& font, KitColor color, QWidget* field,
                  QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void applyColor();

    KitColor color_;
};

} // namespace orlune
