#pragma once

#include "Core/Async/Subscription.hpp"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPushButton;

namespace orlune {

class KitLabel;
class QuickDictationController;

// The window's in-app dictation: the controller's status line, the microphone in use and the
// engine's notice, with "Finish" (finishes the take; the default action) and "Cancel
// recording". Window-modal. Any way of closing it (Cancel recording, Escape, the window's
// close) cancels the controller's dictation and runs `onClose`. GUI thread.
class RecordingSheet final : public QDialog {
    Q_OBJECT

public:
    RecordingSheet(std::shared_ptr<QuickDictationController> controller,
                   std::optional<std::string> activeMicName, std::function<void()> onClose,
                   QWidget* parent);
    ~RecordingSheet() override;

    KitLabel* status() const { return status_; }
    QPushButton* finishButton() const { return finish_; }
    QPushButton* cancelButton() const { return cancel_; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void dismiss();

    std::shared_ptr<QuickDictationController> controller_;
    std::function<void()> onClose_;
    KitLabel* status_;
    KitLabel* notice_;
    QPushButton* finish_;
    QPushButton* cancel_;
    std::vector<Subscription> observations_;
    bool dismissed_ = false;
};

} // namespace orlune
