#pragma once

#include "Core/Async/Subscription.hpp"

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

namespace orlune {

class KitLabel;
class KitTextButton;
class OrluneButton;
class QuickDictationController;

// The sheet of a dictation into the open note, over that dictation's own controller: what the
// take hears or why it failed, "Finish & Add" (stops the take; the saved dictation is added to
// the note) and "Cancel recording". However the sheet goes (either button, Escape, its window
// closing, its owner going), `onClosed` runs once, and the owner ends the take there. GUI thread.
class NoteDictationSheet final : public QDialog {
    Q_OBJECT

public:
    NoteDictationSheet(std::shared_ptr<QuickDictationController> controller,
                       std::function<void()> onClosed, QWidget* parent = nullptr);
    ~NoteDictationSheet() override;

    KitLabel* statusLabel() const { return status_; }
    KitLabel* detailLabel() const { return detail_; }
    KitLabel* transcriptLabel() const { return transcript_; }
    OrluneButton* finishButton() const { return finish_; }
    KitTextButton* cancelButton() const { return cancel_; }

    // The sheet goes without telling its owner (the owner is going itself).
    void disarm() { onClosed_ = nullptr; }

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void closed();

    std::shared_ptr<QuickDictationController> controller_;
    std::function<void()> onClosed_;
    KitLabel* status_;
    KitLabel* detail_;
    KitLabel* transcript_;
    KitLabel* notice_;
    OrluneButton* finish_;
    KitTextButton* cancel_;
    std::vector<Subscription> observations_;
};

} // namespace orlune
