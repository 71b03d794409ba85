#pragma once

#include "OrluneUI/Kit/KitCard.hpp"

#include <functional>

namespace orlune {

class KitTextButton;

// The inverted capsule that confirms a deletion: a trash glyph, the message on one line (cut
// in the middle when too long) and an "Undo" button with a 44-point hit area. No timer, no
// state: the screen shows it while it keeps an undo record. Read as one element (the message,
// with a hint); pressing it presses "Undo".
class UndoBanner final : public KitCard {
    Q_OBJECT

public:
    UndoBanner(QString message, std::function<void()> onUndo, QWidget* parent = nullptr);

    KitTextButton* undoButton() const { return undo_; }

private:
    KitTextButton* undo_;
};

} // namespace orlune
