#pragma once

#include "Orlune_Vesk/HUD/RecordingHUDView.hpp"

#include <QDialog>
#include <functional>
#include <memory>

class QVBoxLayout;

namespace orlune {

class QuickDictationController;

// A window-modal sheet over the window's background whose content is the recording card, padded
// 22 on every edge. The card's close, Escape, the sheet's window closing and its owner deleting
// it all end in `onClosed`, once; the owner decides there what becomes of the take. GUI thread.
class RecordingHUDSheet : public QDialog {
    Q_OBJECT

public:
    struct Options {
        QString title;
        QString identifier;
        RecordingHUDView::Options card;
        std::function<void()> onClosed;
    };

    RecordingHUDSheet(std::shared_ptr<QuickDictationController> controller, Options options,
                      QWidget* parent);
    ~RecordingHUDSheet() override;

    RecordingHUDView* card() const { return card_; }

    // The sheet goes without telling its owner (the owner is going itself).
    void disarm() { onClosed_ = nullptr; }

    void done(int result) override;

protected:
    const std::shared_ptr<QuickDictationController>& controller() const { return controller_; }
    // Where a sheet places what it shows below the card.
    QVBoxLayout* column() const { return column_; }

    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void closed();

    std::shared_ptr<QuickDictationController> controller_;
    std::function<void()> onClosed_;
    QVBoxLayout* column_;
    RecordingHUDView* card_;
};

} // namespace orlune
