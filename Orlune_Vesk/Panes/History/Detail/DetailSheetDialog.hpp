#pragma once

#include <QDialog>
#include <QPointer>
#include <QSize>
#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace orlune {

class KitLabel;
class KitTextButton;

// The frame the detail's sheets share: a window-modal dialog on the kit's background colour
// (following the appearance of where it opens), padded 28 points, with a header of a serif
// title, a flexible space and one button. The button, Escape and (where the button is the
// default action) Return run the sheet's dismiss action; a dialog closed by the system runs it
// too. GUI thread.
class DetailSheetDialog : public QDialog {
    Q_OBJECT

public:
    struct Frame {
        QString title;
        QString buttonTitle;
        // The object name of the sheet and of its button.
        QString identifier;
        QString buttonIdentifier;
        QSize minimum;
        QSize ideal;
        int spacing = 16;
        // How far the rows reach into the side padding (for shadows that would be cut off
        // there); the rows inset themselves by as much.
        int bleed = 0;
        // The button is the sheet's default action: Return runs it too.
        bool returnDismisses = true;
    };

    DetailSheetDialog(Frame frame, QWidget* parent);

    KitLabel* titleLabel() const { return title_; }
    KitTextButton* headerButton() const { return button_; }

    // The button, Escape and Return where it dismisses.
    void dismiss();
    // Every way the sheet closes ends here.
    void done(int result) override;
    void setVisible(bool visible) override;

protected:
    // The column under the header, where the sheet puts its rows.
    QVBoxLayout* column() const { return column_; }
    // The control that takes the keyboard when the sheet shows; the first in the chain when
    // none is set.
    void setInitialFocus(QWidget* control) { initialFocus_ = control; }
    void showEvent(QShowEvent* event) override;
    // Run at every dismissal, before the dialog closes: the sheet stops its own work here.
    virtual void willDismiss() {}

    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyBackground();

    bool returnDismisses_;
    QPointer<QWidget> initialFocus_;
    KitLabel* title_;
    KitTextButton* button_;
    QVBoxLayout* column_;
};

} // namespace orlune
