#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace orlune {

// The frame of the personalization panes' add and edit sheets: a window-modal dialog padded 28
// points, its title in the serif face, the owner's fields, then a row of the owner's leading
// buttons, "Cancel" (Escape) and "Save" (the default button: Return saves only while it is
// enabled). Save runs the owner's save once and closes the sheet; Cancel only closes it. The
// sheet opens in its first field (Tab goes on to the buttons), so typing at once fills it. The
// sheet never touches a view model. GUI thread.
class PaneSheet : public QDialog {
    Q_OBJECT

public:
    struct Frame {
        QString title;
        // The dialog's objectName; its parts are "<identifier>.cancel" and "<identifier>.save".
        QString identifier;
        int minimumWidth = 340;
        int idealWidth = 380;
        int maximumWidth = 520;
    };

    PaneSheet(Frame frame, QWidget* parent);

    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    // Where the subclass puts its fields, in order, and its leading buttons.
    QVBoxLayout* fields() const { return fields_; }
    QHBoxLayout* leadingButtons() const { return leading_; }
    // Runs when Save is pressed, before the sheet closes.
    void setOnSave(std::function<void()> save) { onSave_ = std::move(save); }
    void setCanSave(bool canSave);
    // Runs an action of the sheet's own and closes it (Reset, Delete).
    void finish(const std::function<void()>& action);

    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* fields_;
    QHBoxLayout* leading_;
    QPushButton* cancel_;
    QPushButton* save_;
    std::function<void()> onSave_;
};

} // namespace orlune
