#pragma once

#include "OrluneSpeech/Audio/AudioFilePlayerOpening.hpp"
#include "OrluneUI/Content/Audio/AudioPlayerModel.hpp"
#include "OrluneUI/Kit/Appearance.hpp"

#include <QRectF>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <vector>

class QPainter;
class QSlider;

namespace orlune {

class KitButton;
class KitLabel;

// The one-line inline player of a saved recording: a round play/pause button, a scrubber over
// the whole file and a time label (the remaining time at rest, the elapsed time while playing
// or dragging), on a muted rounded plate. It owns its AudioPlayerModel and reports nothing to
// its parent. Hiding it (or destroying it) stops playback. Without a sound server a line under
// the row says why nothing plays. Identifiers: "audio.player", "audio.playPause" and
// "audio.scrubber". GUI thread.
class AudioPlayerView final : public QWidget {
    Q_OBJECT

public:
    // `duration` is the recorded length in seconds (0 when unknown). No file is touched until
    // the user plays or scrubs. The model's ticker runs on the executor of the environment
    // `parent` is in (KitEnvironment), else the main executor; `playback` defaults to the
    // sound server's.
    AudioPlayerView(std::filesystem::path url, double duration, QWidget* parent = nullptr,
                    std::shared_ptr<AudioFilePlayerOpening> playback = nullptr);
    ~AudioPlayerView() override;

    // Another recording in the same place: the old one is stopped and a model made for the new
    // one, so the player always plays the file it is given. The same file and length change
    // nothing.
    void setSource(std::filesystem::path url, double duration);

    AudioPlayerModel& model() const { return *model_; }
    // A press at `point` (in the view) as if it had come to the part under it: the button
    // plays or pauses, the scrubber seeks there. For a player opened by a press on its
    // painted likeness in a list.
    void pressAt(QPointF point);
    bool isScrubbing() const { return scrubbing_; }
    // What the time label shows now.
    QString timeText() const;
    KitButton* playPauseButton() const { return button_; }
    QSlider* scrubber() const { return slider_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The player's height without a failure line.
    static double restingHeight();
    // Where the parts of a player drawn in `rect` lie, with that time text.
    struct Geometry {
        QRectF plate;
        QRectF button;
        QRectF scrubber;
        QRectF time;
        QRectF reason;
    };
    static Geometry parts(const QRectF& rect, const QString& timeText, double reasonHeight = 0);
    // The player at rest, before any play, for `duration`: drawn the same way as the widget,
    // for lists that paint their rows instead of holding widgets.
    static void paintAtRest(QPainter& painter, const QRectF& rect, double duration,
                            Appearance appearance);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void makeModel(std::filesystem::path url, double duration);
    void refresh();
    void place();
    double reasonHeight(double width) const;

    std::shared_ptr<AudioFilePlayerOpening> playback_;
    std::shared_ptr<AudioPlayerModel> model_;
    std::vector<Subscription> observations_;
    bool scrubbing_ = false;
    bool updatingScrubber_ = false;
    KitButton* button_ = nullptr;
    QSlider* slider_ = nullptr;
    QWidget* time_ = nullptr;
    KitLabel* reason_ = nullptr;
};

} // namespace orlune
