#include "OrluneUI/Content/Audio/AudioPlayerView.hpp"

#include "OrluneSpeech/Audio/PulseAudioPlayback.hpp"
#include "OrluneUI/Content/Audio/AudioTime.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "OrluneUI/Kit/TabularText.hpp"

#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orlune {
namespace {

// The scrubber's resolution: the fraction of the file in ten-thousandths.
constexpr int kScrubberSteps = 10000;
constexpr double kTimeMinimumWidth = 40;
constexpr double kTrackHeight = 4;
constexpr double kThumb = 18;

QFont timeFont() {
    return OrluneFonts::sansMonospacedDigits(13, QFont::DemiBold, TextStyle::caption);
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

void paintDisc(QPainter& p, const QRectF& rect, bool playing, Appearance a) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(rect.width(), rect.height());
    const QRectF disc(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    p.fillPath(KitShapes::capsule(disc), OrluneColors::textPrimary.resolve(a));
    OrluneSymbols::paint(p, disc, playing ? "pause.fill" : "play.fill", OrluneIconSize::sm,
                         OrluneIconWeight::strong, OrluneColors::background.resolve(a));
    p.restore();
}

// A track with the played part in the accent and a round thumb.
void paintScrubber(QPainter& p, const QRectF& rect, double fraction, Appearance a) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double f = std::clamp(AudioTime::finite(fraction), 0.0, 1.0);
    const double left = rect.left() + kThumb / 2;
    const double width = std::max(0.0, rect.width() - kThumb);
    const double y = rect.center().y();
    const QRectF track(left, y - kTrackHeight / 2, width, kTrackHeight);
    p.fillPath(KitShapes::capsule(track), OrluneColors::controlStroke.resolve(a));
    if (f > 0) {
        p.fillPath(KitShapes::capsule(QRectF(left, track.top(), width * f, kTrackHeight)),
                   OrluneColors::accent.resolve(a));
    }
    const QRectF thumb(left + width * f - kThumb / 2, y - kThumb / 2, kThumb, kThumb);
    p.fillPath(KitShapes::capsule(thumb.translated(0, 1)), QColor(0, 0, 0, 40));
    p.fillPath(KitShapes::capsule(thumb), OrluneColors::onPrimary.resolve(a));
    p.setPen(QPen(OrluneColors::stroke.resolve(a), 1));
    p.drawEllipse(KitShapes::strokeInside(thumb, 1));
    p.restore();
}

void paintTime(QPainter& p, const QRectF& rect, const QString& text, Appearance a) {
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(OrluneColors::textTertiary.resolve(a));
    const QFont f = timeFont();
    const QFontMetricsF m(f);
    const double w = TabularText::width(text, f);
    TabularText::draw(
        p, QPointF(rect.right() - w, rect.center().y() + (m.ascent() - m.descent()) / 2), text, f);
    p.restore();
}

class PlayPauseButton final : public KitButton {
public:
    explicit PlayPauseButton(QWidget* parent)
        : KitButton(parent) {
        KitAccessibility::setIdentifier(this, QStringLiteral("audio.playPause"));
        setPressStyle(PressableButtonStyle::silent());
        setFocusRing(OrluneRadius::pill);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setPlaying(false);
    }
    void setPlaying(bool playing) {
        playing_ = playing;
        KitAccessibility::setLabel(this,
                                   playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
        update();
    }
    QSize sizeHint() const override {
        const int side = static_cast<int>(OrluneSize::minimumHitTarget);
        return {side, side};
    }

protected:
    void paintButton(QPainter& p, const QRectF& rect) override {
        paintDisc(p, rect, playing_, appearance());
        paintHoverWash(p, KitShapes::capsule(rect));
    }

private:
    bool playing_ = false;
};

// The standard slider's behaviour (keys, its accessible value), drawn in the kit's colours. A
// press anywhere on the track takes the thumb there and drags it.
class Scrubber final : public QSlider {
public:
    explicit Scrubber(QWidget* parent)
        : QSlider(Qt::Horizontal, parent) {
        setObjectName(QStringLiteral("audio.scrubber"));
        setAccessibleName(QStringLiteral("Scrubber"));
        setRange(0, kScrubberSteps);
        setSingleStep(kScrubberSteps / 100);
        setPageStep(kScrubberSteps / 10);
        setFocusPolicy(Qt::StrongFocus);
        new FocusRing(this, OrluneRadius::pill);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintScrubber(p, QRectF(rect()), static_cast<double>(value()) / kScrubberSteps,
                      KitEnvironment::appearance(this));
    }
    // Dragging follows the thumb as drawn: the value at the pointer, from the first press.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        setSliderDown(true);
        setSliderPosition(valueAt(event->position().x()));
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!isSliderDown()) {
            event->ignore();
            return;
        }
        setSliderPosition(valueAt(event->position().x()));
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!isSliderDown() || event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        setSliderPosition(valueAt(event->position().x()));
        setSliderDown(false);
        event->accept();
    }

private:
    int valueAt(double x) const {
        const double usable = std::max(1.0, width() - kThumb);
        const double fraction = std::clamp((x - kThumb / 2) / usable, 0.0, 1.0);
        return static_cast<int>(std::lround(fraction * kScrubberSteps));
    }
};

// The time, with digits of one width so the label does not jitter as it counts.
class TimeLabel final : public QWidget {
public:
    explicit TimeLabel(QWidget* parent)
        : QWidget(parent) {
        KitAccessibility::setRole(this, QAccessible::StaticText);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString& text) {
        if (text == text_) {
            return;
        }
        text_ = text;
        KitAccessibility::setLabel(this, text_);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintTime(p, QRectF(rect()), text_, KitEnvironment::appearance(this));
    }

private:
    QString text_;
};

QString unavailableText(const std::string& reason) {
    return QStringLiteral("Can’t play this recording. ") + q(reason);
}

} // namespace

AudioPlayerView::AudioPlayerView(std::filesystem::path url, double duration, QWidget* parent,
                                 std::shared_ptr<AudioFilePlayerOpening> playback)
    : QWidget(parent)
    , playback_(playback ? std::move(playback) : PulseAudioPlayback::shared()) {
    KitAccessibility::setIdentifier(this, QStringLiteral("audio.player"));
    KitAccessibility::setRole(this, QAccessible::Grouping);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* button = new PlayPauseButton(this);
    button->setAction([this] { model_->toggle(); });
    button_ = button;

    slider_ = new Scrubber(this);
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        if (!updatingScrubber_) {
            model_->seek(static_cast<double>(value) / kScrubberSteps);
        }
    });
    connect(slider_, &QSlider::sliderPressed, this, [this] {
        scrubbing_ = true;
        refresh();
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        scrubbing_ = false;
        // Resumes from the released place and restarts the ticker.
        if (model_->isPlaying()) {
            model_->play();
        }
        refresh();
    });

    time_ = new TimeLabel(this);
    reason_ = new KitLabel(QString(), OrluneFonts::caption(), OrluneColors::textSecondary, this);
    reason_->hide();

    makeModel(std::move(url), duration);
}

AudioPlayerView::~AudioPlayerView() {
    observations_.clear();
    model_->stop();
}

void AudioPlayerView::makeModel(std::filesystem::path url, double duration) {
    Executor* executor = KitEnvironment::executor(this);
    if (executor == nullptr) {
        throw std::logic_error("AudioPlayerView needs an executor in its environment");
    }
    observations_.clear();
    model_ = AudioPlayerModel::make(std::move(url), duration, playback_, *executor);
    for (const auto property :
         {AudioPlayerModel::Property::duration, AudioPlayerModel::Property::currentTime,
          AudioPlayerModel::Property::isPlaying, AudioPlayerModel::Property::unavailableReason}) {
        observations_.push_back(model_->observe(property, [this] { refresh(); }));
    }
    refresh();
}

void AudioPlayerView::setSource(std::filesystem::path url, double duration) {
    if (url == model_->url() && std::max(AudioTime::finite(duration), 0.0) == model_->duration()) {
        return;
    }
    observations_.clear();
    model_->stop();
    scrubbing_ = false;
    makeModel(std::move(url), duration);
}

void AudioPlayerView::pressAt(QPointF point) {
    const Geometry g = parts(QRectF(rect()), timeText(), reasonHeight(width()));
    if (g.button.contains(point)) {
        model_->toggle();
        button_->setFocus(Qt::OtherFocusReason);
    } else if (g.scrubber.contains(point)) {
        const double usable = std::max(1.0, g.scrubber.width() - kThumb);
        model_->seek(std::clamp((point.x() - g.scrubber.left() - kThumb / 2) / usable, 0.0, 1.0));
        slider_->setFocus(Qt::OtherFocusReason);
    }
}

QString AudioPlayerView::timeText() const {
    if (scrubbing_ || model_->isPlaying()) {
        return q(model_->elapsedText());
    }
    return q(model_->remainingText());
}

void AudioPlayerView::refresh() {
    static_cast<PlayPauseButton*>(button_)->setPlaying(model_->isPlaying());
    if (!slider_->isSliderDown()) {
        updatingScrubber_ = true;
        slider_->setValue(static_cast<int>(std::lround(model_->progress() * kScrubberSteps)));
        updatingScrubber_ = false;
    }
    static_cast<TimeLabel*>(time_)->setText(timeText());
    const auto& reason = model_->unavailableReason();
    const bool showsReason = reason.has_value();
    if (showsReason) {
        reason_->setText(unavailableText(*reason));
    }
    if (showsReason != !reason_->isHidden()) {
        reason_->setVisible(showsReason);
        updateGeometry();
    }
    place();
}

double AudioPlayerView::restingHeight() {
    return OrluneSpacing::sm + OrluneSize::minimumHitTarget + OrluneSpacing::sm;
}

AudioPlayerView::Geometry AudioPlayerView::parts(const QRectF& rect, const QString& timeText,
                                                 double reasonHeight) {
    Geometry g;
    const double reasonBlock = reasonHeight > 0 ? OrluneSpacing::xs + reasonHeight : 0;
    g.plate = QRectF(rect.left(), rect.top(), rect.width(), restingHeight() + reasonBlock);
    const QRectF row(g.plate.left() + OrluneSpacing::md, g.plate.top() + OrluneSpacing::sm,
                     std::max(0.0, g.plate.width() - 2 * OrluneSpacing::md),
                     OrluneSize::minimumHitTarget);
    const double side = OrluneSize::minimumHitTarget;
    g.button = QRectF(row.left(), row.top(), side, side);
    const double timeWidth = std::max(kTimeMinimumWidth, TabularText::width(timeText, timeFont()));
    g.time = QRectF(row.right() - timeWidth, row.top(), timeWidth, row.height());
    const double scrubberLeft = g.button.right() + OrluneSpacing::sm;
    g.scrubber =
        QRectF(scrubberLeft, row.top(),
               std::max(0.0, g.time.left() - OrluneSpacing::sm - scrubberLeft), row.height());
    if (reasonHeight > 0) {
        g.reason = QRectF(row.left(), row.bottom() + OrluneSpacing::xs, row.width(), reasonHeight);
    }
    return g;
}

void AudioPlayerView::paintAtRest(QPainter& p, const QRectF& rect, double duration, Appearance a) {
    const QString text = q("-" + AudioTime::format(std::max(AudioTime::finite(duration), 0.0)));
    const Geometry g = parts(rect, text);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(KitShapes::roundedRect(g.plate, OrluneRadius::sm),
               OrluneColors::surfaceMuted.resolve(a));
    paintDisc(p, g.button, false, a);
    paintScrubber(p, g.scrubber, 0, a);
    paintTime(p, g.time, text, a);
    p.restore();
}

double AudioPlayerView::reasonHeight(double width) const {
    if (reason_->isHidden()) {
        return 0;
    }
    return reason_->heightForWidth(static_cast<int>(std::max(0.0, width - 2 * OrluneSpacing::md)));
}

void AudioPlayerView::place() {
    const Geometry g = parts(QRectF(rect()), timeText(), reasonHeight(width()));
    button_->setGeometry(g.button.toAlignedRect());
    slider_->setGeometry(g.scrubber.toAlignedRect());
    time_->setGeometry(g.time.toAlignedRect());
    if (!reason_->isHidden()) {
        reason_->setGeometry(g.reason.toAlignedRect());
    }
    update();
}

QSize AudioPlayerView::sizeHint() const {
    const int width = 320;
    return {width, heightForWidth(width)};
}

QSize AudioPlayerView::minimumSizeHint() const {
    return {static_cast<int>(2 * OrluneSpacing::md + OrluneSize::minimumHitTarget +
                             2 * OrluneSpacing::sm + kTimeMinimumWidth + kThumb * 2),
            heightForWidth(width())};
}

int AudioPlayerView::heightForWidth(int width) const {
    const double reason = reasonHeight(width);
    return static_cast<int>(
        std::ceil(restingHeight() + (reason > 0 ? OrluneSpacing::xs + reason : 0)));
}

void AudioPlayerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Geometry g = parts(QRectF(rect()), timeText(), reasonHeight(width()));
    p.fillPath(KitShapes::roundedRect(g.plate, OrluneRadius::sm),
               OrluneColors::surfaceMuted.resolve(KitEnvironment::appearance(this)));
}

void AudioPlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void AudioPlayerView::hideEvent(QHideEvent* event) {
    // Leaving the screen stops the sound; a minimised window is not leaving it.
    if (!event->spontaneous()) {
        model_->stop();
    }
    QWidget::hideEvent(event);
}

void AudioPlayerView::mousePressEvent(QMouseEvent* event) {
    // The plate is the player's: a click on it does not fall through to what holds it.
    event->accept();
}

bool AudioPlayerView::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        update();
    }
    return QWidget::event(event);
}

} // namespace orlune
