#pragma once

#include "Core/Async/Subscription.hpp"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace orlune {

class DisplayFrameClock;
class HUDCapsuleButton;
class HUDIconButton;
class QuickDictationController;
class WaveformView;

// The recording card inside the application's own windows while a dictation started there
// runs: a status dot, the bar waveform, the status line with at most one second line, cancel,
// and the finish button (a progress indicator while the take is transcribed or polished). It
// shows what RecordingOverlayContent derives from the quick-dictation controller and acts on
// it: cancel cancels the take and closes; finish finishes a take that is listening or paused,
// and otherwise closes. While the recording of a failed upload is kept, "Send again" and
// "Discard" stand in the finish button's place. The caller decides what closing means. GUI
// thread; the controller outlives it.
class RecordingHUDView final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        // The microphone's name; asked on every change. None when absent.
        std::function<std::optional<std::string>()> activeMicName;
        // The selected engine's availability notice; asked on every change.
        std::function<std::optional<std::string>()> engineNotice;
        // "Finish" in the main window, "Finish & Add" in the notes pane.
        std::string finishActionTitle = "Finish";
        std::function<void()> onClose;
    };

    RecordingHUDView(std::shared_ptr<QuickDictationController> controller, Options options,
                     QWidget* parent = nullptr);
    ~RecordingHUDView() override;

    void refresh();

    QLabel* statusLine() const { return status_; }
    QLabel* secondLine() const { return second_; }
    WaveformView* waveform() const { return waveform_; }
    HUDIconButton* cancelButton() const { return cancel_; }
    // Hidden while the progress indicator shows.
    HUDCapsuleButton* finishButton() const { return finish_; }
    QWidget* progress() const { return progress_; }
    // Shown while a kept recording is offered.
    HUDCapsuleButton* sendAgainButton() const { return sendAgain_; }
    HUDCapsuleButton* discardButton() const { return discard_; }

    // The ideal width of the card's state (540, 640 online), within its minimum and maximum.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void finishPressed();
    // The status line in the width it has: one line cut at the tail, or two when online.
    void placeStatus();

    std::shared_ptr<QuickDictationController> controller_;
    Options options_;
    bool recording_ = false;
    double dotOpacity_ = 0.4;
    int idealWidth_ = 540;
    QString statusText_;
    bool statusWraps_ = false;
    std::vector<Subscription> observations_;
    WaveformView* waveform_;
    QLabel* status_;
    QLabel* second_;
    HUDIconButton* cancel_;
    HUDCapsuleButton* finish_ = nullptr;
    QWidget* progress_;
    HUDCapsuleButton* sendAgain_;
    HUDCapsuleButton* discard_;
    QWidget* buttons_;
};

} // namespace orlune
