#pragma once

#include "OrluneUI/Kit/KitButton.hpp"

#include <QWidget>
#include <functional>

namespace orlune {

class KitLabel;

// "Undo" with its symbol in the info colour and the plain style (no fill, no press scaling), at
// least 44 by 44, with a capsule focus ring. Identifier "reshape.undo".
class ReshapeUndoButton final : public KitButton {
    Q_OBJECT

public:
    explicit ReshapeUndoButton(std::function<void()> onUndo, QWidget* parent = nullptr);
    static QFont font();
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;
};

// The slim strip shown after a reshape changed a text: a wand (not read aloud), the message
// wrapped in full, and "Undo" at the trailing end ("reshape.undo": a 44-point square at least,
// with a capsule focus ring). On the muted surface in a rounded rectangle of radius 16. No
// timer, no state: the owner shows it and decides what Undo does. GUI thread.
class ReshapeUndoNotice final : public QWidget {
    Q_OBJECT

public:
    ReshapeUndoNotice(QString message, std::function<void()> onUndo, QWidget* parent = nullptr);

    KitLabel* messageLabel() const { return message_; }
    ReshapeUndoButton* undoButton() const { return undo_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitLabel* message_;
    ReshapeUndoButton* undo_;
};

} // namespace orlune
