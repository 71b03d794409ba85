#pragma once

// moc cannot parse the standard concepts under the content; it needs none of it.
#ifndef Q_MOC_RUN
#include "OrluneFeatures/HUD/HUDPillContent.hpp"
#endif

#include <QBasicTimer>
#include <QWidget>
#include <functional>

class QLabel;

namespace orlune {

class HUDCapsuleButton;
class HUDStatusOrb;
class HUDWaveform;

// The 64-point bar at the bottom of the HUD: the status orb, the stage's headline over its
// second line (the running time while capturing), the waveform while capturing or processing,
// and while capturing the finish button over its hint ("Esc discards" alone while
// processing). A failure whose recording is kept shows its message whole, with "Send again"
// and "Discard". Read as one element named by the headline ("hud.pill"). An outcome (delivered
// or failed) is also announced: a notification element named by the headline and the second
// line shows once for it, which a screen reader speaks without moving the keyboard. While it
// shows a running time it redraws once a second; hidden, nothing runs. GUI thread.
class HUDPill final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 64;

    HUDPill(std::function<void()> onFinish, std::function<Date()> now, QWidget* parent = nullptr);

    // What "Send again" and "Discard" do while a kept recording is offered.
    void setKeptUploadActions(std::function<void()> sendAgain, std::function<void()> discard);

    void setContent(const HotKeyHUDContent& content, const std::optional<Date>& startedAt);
    const HUDPillContent& pill() const { return pill_; }
    // Reads the clock again (the second's tick).
    void refresh();

    HUDStatusOrb* orb() const { return orb_; }
    QLabel* headline() const { return headline_; }
    QLabel* secondLine() const { return second_; }
    HUDWaveform* waveform() const { return waveform_; }
    HUDCapsuleButton* finishButton() const { return finish_; }
    QLabel* hintLine() const { return hint_; }
    // The notification element; shown while an outcome is announced.
    QWidget* announcement() const { return announcement_; }
    // What a delivered result's announcement adds on the key that reaches its actions; empty
    // when no such key is taken.
    void setActionsKeyHint(const QString& hint);
    HUDCapsuleButton* sendAgainButton() const { return sendAgain_; }
    HUDCapsuleButton* discardButton() const { return discard_; }
    bool isTicking() const { return tick_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void apply();
    void refreshTick();
    void announce();

    std::function<Date()> now_;
    HotKeyHUDContent content_;
    std::optional<Date> startedAt_;
    HUDPillContent pill_;
    HUDStatusOrb* orb_;
    QWidget* column_;
    QLabel* headline_;
    QLabel* second_;
    HUDWaveform* waveform_;
    QWidget* trailing_;
    HUDCapsuleButton* finish_;
    QLabel* hint_;
    QWidget* announcement_;
    QString announced_;
    QString actionsKeyHint_;
    QWidget* keptActions_;
    HUDCapsuleButton* sendAgain_;
    HUDCapsuleButton* discard_;
    std::function<void()> onSendAgain_;
    std::function<void()> onDiscard_;
    QBasicTimer tick_;
};

} // namespace orlune
