#include "Orlune_Vesk/HUD/HUDWaveform.hpp"

#include "Core/Audio/LiveAudioLevel.hpp"
#include "OrluneUI/Kit/DisplayFrameClock.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "Orlune_Vesk/HUD/HUDLook.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace orlune {

namespace {

struct WaveSpec {
    double amplitude;
    double frequency;
    double speed;
    double opacity;
};
constexpr WaveSpec kWaves[] = {
    {1.0, 1.55, 2.4, 0.55},
    {0.72, 2.35, -1.7, 0.42},
    {0.5, 3.2, 3.1, 0.34},
};
constexpr int kPoints = 64;

QLinearGradient spectrumAcross(double width) {
    QLinearGradient g(0, 0, width, 0);
    const auto& colors = HUDLook::spectrum();
    for (std::size_t i = 0; i < colors.size(); ++i) {
        g.setColorAt(double(i) / double(colors.size() - 1), colors[i]);
    }
    return g;
}

} // namespace

HUDWaveform::HUDWaveform(Mode mode, Samples samples, QWidget* parent)
    : QWidget(parent)
    , mode_(mode)
    , samples_(std::move(samples))
    , frames_(new DisplayFrameClock(this, [this] { update(); })) {
    setObjectName(QStringLiteral("hud.waveform"));
    KitAccessibility::setHidden(this, true);
    setFixedSize(kWidth, kHeight);
    if (!samples_) {
        samples_ = [] { return LiveAudioLevel::shared().snapshot(); };
    }
    points_.reserve(kPoints);
}

void HUDWaveform::setMode(Mode mode) {
    mode_ = mode;
}

void HUDWaveform::setOpacity(double opacity) {
    if (opacity != opacity_) {
        opacity_ = opacity;
        update();
    }
}

double HUDWaveform::targetLevel(Mode mode, const std::vector<float>& samples) {
    if (mode == Mode::processing) {
        return 0;
    }
    const std::size_t n = std::min<std::size_t>(3, samples.size());
    return LevelEnvelope::peakLevel(std::span<const float>(samples).last(n));
}

double HUDWaveform::targetLevel() const {
    return targetLevel(mode_, samples_());
}

void HUDWaveform::advance() {
    const double now = HUDLook::seconds(this);
    const double dt = last_ ? std::min(0.1, now - *last_) : 0;
    last_ = now;
    level_.update(targetLevel(), dt);
    processing_.update(mode_ == Mode::processing ? 1 : 0, dt);
}

bool HUDWaveform::isAnimating() const {
    return frames_->isRunning() || meter_.isActive();
}

void HUDWaveform::refreshClocks() {
    const bool reduce = KitEnvironment::reduceMotion(this);
    frames_->setRunning(isVisible() && !reduce);
    if (isVisible() && reduce) {
        if (!meter_.isActive()) {
            meter_.start(100, this);
        }
    } else {
        meter_.stop();
    }
}

void HUDWaveform::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshClocks();
}

void HUDWaveform::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_->setRunning(false);
    meter_.stop();
}

void HUDWaveform::timerEvent(QTimerEvent* event) {
    if (event->timerId() == meter_.timerId()) {
        update();
        return;
    }
    QWidget::timerEvent(event);
}

bool HUDWaveform::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        refreshClocks();
        update();
    }
    return QWidget::event(event);
}

void HUDWaveform::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (KitEnvironment::reduceMotion(this)) {
        paintMeter(p);
    } else {
        paintWaves(p);
    }
}

void HUDWaveform::paintWaves(QPainter& p) {
    advance();
    const double w = width();
    const double h = height();
    const double t = HUDLook::seconds(this);
    const double pr = processing_.value;
    const double breath = 0.035 + 0.02 * std::sin(2 * std::numbers::pi * t / 2.8);
    const double drive = std::max(breath, std::pow(level_.value, 0.8));
    const double amplitude = drive * (1 - pr);
    const QLinearGradient shading = spectrumAcross(w);
    for (int i = 0; i < 3; ++i) {
        const WaveSpec& spec = kWaves[i];
        FlowingWaveformGeometry::points(kPoints,
                                        {spec.amplitude, spec.frequency, t * spec.speed + i},
                                        amplitude, w, h, points_);
        QPainterPath line;
        QPainterPath band;
        for (std::size_t k = 0; k < points_.size(); ++k) {
            const QPointF pt(points_[k].x, points_[k].y);
            if (k == 0) {
                line.moveTo(pt);
                band.moveTo(pt);
            } else {
                line.lineTo(pt);
                band.lineTo(pt);
            }
        }
        for (auto it = points_.rbegin(); it != points_.rend(); ++it) {
            band.lineTo(it->x, h - it->y);
        }
        band.closeSubpath();
        p.setOpacity(opacity_ * spec.opacity * 0.55 * (1 - pr));
        p.fillPath(band, shading);
        p.setOpacity(opacity_ * std::min(spec.opacity + 0.35, 1.0) * (1 - pr));
        p.strokePath(line, QPen(QBrush(shading), i == 0 ? 1.6 : 1.0));
    }
    if (pr > 0.01) {
        const double c = (t / 1.5 - std::floor(t / 1.5)) * 1.5 - 0.25;
        const auto& colors = HUDLook::spectrum();
        QColor faint = colors[0];
        faint.setAlphaF(0.18f);
        QLinearGradient sweep(0, 0, w, 0);
        sweep.setColorAt(0, faint);
        // The sweep runs past both ends: every stop stays inside the gradient's 0 to 1.
        sweep.setColorAt(std::clamp(c - 0.24, 0.0, 1.0), faint);
        sweep.setColorAt(std::clamp(c, 0.0, 1.0), colors[2]);
        sweep.setColorAt(std::clamp(c + 0.24, 0.0, 1.0), faint);
        sweep.setColorAt(1, faint);
        p.setOpacity(opacity_ * pr);
        p.setPen(QPen(QBrush(sweep), 2, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        p.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
        p.setOpacity(1);
    }
}

void HUDWaveform::paintMeter(QPainter& p) {
    p.setOpacity(opacity_);
    const double w = width();
    const QRectF track(0, height() / 2.0 - 3, w, 6);
    p.fillPath(KitShapes::capsule(track), HUDLook::hairline());
    const double filled = std::max(6.0, targetLevel() * w);
    QLinearGradient g = spectrumAcross(w);
    p.fillPath(KitShapes::capsule(QRectF(0, track.top(), filled, 6)), g);
}

} // namespace orlune
