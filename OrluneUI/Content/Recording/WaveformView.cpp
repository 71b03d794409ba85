#include "OrluneUI/Content/Recording/WaveformView.hpp"

#include "Core/Audio/LiveAudioLevel.hpp"
#include "OrluneUI/Content/Recording/WaveformBars.hpp"
#include "OrluneUI/Kit/DisplayFrameClock.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"

#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace orlune {
namespace {

constexpr int kSampleIntervalMs = 100;
constexpr KitAnimation kBarGlide{KitAnimation::Curve::easeInOut, 0.12};

double secondsOf(Executor::TimePoint t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

} // namespace

const std::vector<KitColor>& WaveformView::defaultColors() {
    static const std::vector<KitColor> colors{
        OrluneColors::heroAccentMuted, OrluneColors::heroAccent, OrluneColors::heroAccentLight};
    return colors;
}

WaveformView::WaveformView(Source source, const OrluneWaveformMetrics& metrics,
                           std::vector<KitColor> colors, QWidget* parent)
    : QWidget(parent)
    , source_(std::move(source))
    , metrics_(metrics)
    , colors_(std::move(colors))
    , history_(&LiveAudioLevel::shared())
    , frames_(new DisplayFrameClock(this, [this] { onFrame(); })) {
    KitAccessibility::setHidden(this, true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const auto n = static_cast<std::size_t>(barCount());
    bars_.assign(n, AnimatedValue(metrics_.minHeight));
    targets_.reserve(n);
    heights_.reserve(n);
    samples_.reserve(history_->capacity());
    retarget();
    // The first heights appear at once, not as a glide from the floor.
    for (std::size_t i = 0; i < bars_.size() && i < targets_.size(); ++i) {
        bars_[i].set(targets_[i]);
    }
}

WaveformView::~WaveformView() = default;

int WaveformView::barCount() const {
    return metrics_.drawnBarCount();
}

bool WaveformView::reduceMotion() const {
    return KitEnvironment::reduceMotion(this);
}

void WaveformView::setSource(Source source) {
    if (source == source_) {
        return;
    }
    source_ = std::move(source);
    retarget();
    refreshClocks();
    update();
}

void WaveformView::setLevelHistory(const LiveAudioLevel* history) {
    history_ = history != nullptr ? history : &LiveAudioLevel::shared();
    samples_.reserve(history_->capacity());
    retarget();
    update();
}

void WaveformView::retarget() {
    const int n = barCount();
    switch (source_.kind()) {
    case Source::Kind::levels:
        WaveformBars::heights(source_.levelList(), n, metrics_.minHeight, metrics_.maxHeight,
                              targets_);
        break;
    case Source::Kind::live:
        history_->snapshot(samples_);
        WaveformBars::heights(samples_, n, metrics_.minHeight, metrics_.maxHeight, targets_);
        break;
    case Source::Kind::demo:
        return;
    }
    const auto now = KitEnvironment::now(this);
    const std::optional<KitAnimation> glide =
        OrluneMotion::unlessReduced(kBarGlide, reduceMotion());
    for (std::size_t i = 0; i < bars_.size() && i < targets_.size(); ++i) {
        if (bars_[i].target() != targets_[i]) {
            bars_[i].animateTo(targets_[i], glide, now);
        }
    }
}

void WaveformView::sample() {
    retarget();
    refreshClocks();
    // While frames run, the next one draws the new heights; a second repaint would be waste.
    if (!frames_->isRunning()) {
        update();
    }
}

bool WaveformView::barsMoving() const {
    const auto now = KitEnvironment::now(this);
    return std::any_of(bars_.begin(), bars_.end(),
                       [now](const AnimatedValue& bar) { return bar.isAnimating(now); });
}

void WaveformView::onFrame() {
    update();
    if (source_.kind() != Source::Kind::demo && !barsMoving()) {
        frames_->setRunning(false);
    }
}

void WaveformView::refreshClocks() {
    const bool shown = isVisible();
    const bool still = reduceMotion();
    const bool live = source_.kind() == Source::Kind::live;
    if (shown && live && !sampling_.isActive()) {
        sampling_.start(kSampleIntervalMs, this);
    } else if ((!shown || !live) && sampling_.isActive()) {
        sampling_.stop();
    }
    bool frames = false;
    if (shown && !still && barCount() > 0 && !colors_.empty()) {
        frames = source_.kind() == Source::Kind::demo || barsMoving();
    }
    frames_->setRunning(frames);
}

bool WaveformView::isFrameClockRunning() const {
    return frames_->isRunning();
}

void WaveformView::computeHeights(Executor::TimePoint now) const {
    const int n = barCount();
    if (source_.kind() == Source::Kind::demo) {
        const double phase =
            reduceMotion() ? WaveformBars::stillPhase : WaveformBars::demoPhase(secondsOf(now));
        WaveformBars::demoHeights(n, phase, metrics_.minHeight, metrics_.maxHeight, heights_);
        return;
    }
    heights_.clear();
    for (const AnimatedValue& bar : bars_) {
        heights_.push_back(bar.valueAt(now));
    }
}

std::vector<double> WaveformView::drawnHeights() const {
    computeHeights(KitEnvironment::now(this));
    return heights_;
}

QSize WaveformView::sizeHint() const {
    const int n = barCount();
    const double width = n > 0 ? n * metrics_.barWidth + (n - 1) * metrics_.spacing : 0.0;
    return QSize(static_cast<int>(std::ceil(width)),
                 static_cast<int>(std::ceil(std::max(0.0, metrics_.maxHeight))));
}

void WaveformView::refreshBrushes(Appearance appearance) const {
    if (brushesFor_ == appearance) {
        return;
    }
    brushes_.clear();
    brushes_.reserve(colors_.size());
    for (const KitColor& color : colors_) {
        brushes_.emplace_back(color.resolve(appearance));
    }
    brushesFor_ = appearance;
}

void WaveformView::paintRow(QPainter& p, const QRectF& frame) const {
    if (colors_.empty() || barCount() == 0) {
        return;
    }
    computeHeights(KitEnvironment::now(this));
    // A QBrush made from a colour allocates; the kept ones are shared.
    refreshBrushes(KitEnvironment::appearance(this));
    // Kept by hand: save() would allocate a painter state on every frame.
    const QPen pen = p.pen();
    const QBrush brush = p.brush();
    const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double n = static_cast<double>(heights_.size());
    const double content = n * metrics_.barWidth + (n - 1) * metrics_.spacing;
    double x = frame.left() + (frame.width() - content) / 2;
    const double middle = frame.center().y();
    for (std::size_t i = 0; i < heights_.size(); ++i) {
        const double h = std::max(0.0, heights_[i]);
        const QRectF bar(x, middle - h / 2, metrics_.barWidth, h);
        const double radius = std::min(metrics_.barWidth, h) / 2;
        p.setBrush(brushes_[i % brushes_.size()]);
        p.drawRoundedRect(bar, radius, radius);
        x += metrics_.barWidth + metrics_.spacing;
    }
    p.setPen(pen);
    p.setBrush(brush);
    p.setRenderHint(QPainter::Antialiasing, antialiased);
}

void WaveformView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintRow(p, QRectF(rect()));
}

void WaveformView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (source_.kind() == Source::Kind::live) {
        retarget();
    }
    refreshClocks();
}

void WaveformView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    refreshClocks();
}

void WaveformView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == sampling_.timerId()) {
        sample();
        return;
    }
    QWidget::timerEvent(event);
}

bool WaveformView::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        if (reduceMotion()) {
            // The still look: every bar at its target, nothing gliding.
            for (std::size_t i = 0; i < bars_.size(); ++i) {
                bars_[i].set(bars_[i].target());
            }
        }
        refreshClocks();
        update();
        return true;
    }
    return QWidget::event(event);
}

} // namespace orlune
