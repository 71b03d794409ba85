#include "OrluneUI/Content/Recording/ListeningRings.hpp"

#include "OrluneUI/Kit/DisplayFrameClock.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneMotion.hpp"

#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace orlune {
namespace {

constexpr ListeningRings::RingLook kRest{0.5, 0.5};

} // namespace

ListeningRings::ListeningRings(Options options, QWidget* parent)
    : QWidget(parent)
    , options_(options)
    , frames_(new DisplayFrameClock(this, [this] { update(); })) {
    KitAccessibility::setHidden(this, true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    reduceMotion_ = KitEnvironment::reduceMotion(this);
}

ListeningRings::~ListeningRings() = default;

int ListeningRings::drawnCount() const {
    return std::max(options_.ringCount, 0);
}

bool ListeningRings::moves() const {
    return drawnCount() > 0 && options_.duration > 0 && !KitEnvironment::reduceMotion(this);
}

double ListeningRings::delay(int index) const {
    return options_.duration / std::max(options_.ringCount, 1) * index;
}

ListeningRings::RingLook ListeningRings::look(int index, double elapsed) const {
    const double t = elapsed - delay(index);
    if (!(options_.duration > 0) || !(t >= 0)) {
        return kRest;
    }
    const KitAnimation growth{KitAnimation::Curve::easeOut, options_.duration, true};
    const double f = growth.fraction(t);
    return {0.5 + 0.5 * f, 0.5 * (1 - f)};
}

ListeningRings::RingLook ListeningRings::drawnLook(int index, bool still, double elapsed) const {
    return still ? stillLook() : look(index, elapsed);
}

double ListeningRings::elapsed() const {
    return start_ ? std::chrono::duration<double>(KitEnvironment::now(this) - *start_).count() : -1;
}

std::vector<ListeningRings::RingLook> ListeningRings::drawnLooks() const {
    std::vector<RingLook> looks;
    const int n = drawnCount();
    looks.reserve(static_cast<std::size_t>(n));
    const bool still = KitEnvironment::reduceMotion(this);
    const double t = elapsed();
    for (int k = 0; k < n; ++k) {
        looks.push_back(drawnLook(k, still, t));
    }
    return looks;
}

bool ListeningRings::isFrameClockRunning() const {
    return frames_->isRunning();
}

QSize ListeningRings::sizeHint() const {
    const int side = static_cast<int>(std::ceil(std::max(0.0, options_.diameter)));
    return QSize(side, side);
}

void ListeningRings::restart() {
    start_ = KitEnvironment::now(this);
}

void ListeningRings::refreshClock() {
    frames_->setRunning(isVisible() && moves());
}

void ListeningRings::paintEvent(QPaintEvent*) {
    const int n = drawnCount();
    if (n == 0 || !(options_.lineWidth > 0) || !(options_.diameter > 0)) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    const QPointF centre = QRectF(rect()).center();
    const Appearance appearance = KitEnvironment::appearance(this);
    // One pen for the appearance, each ring faded by the painter's opacity: a pen made per
    // frame would allocate.
    if (penFor_ != appearance) {
        pen_ = QPen(options_.color.resolve(appearance), options_.lineWidth);
        penFor_ = appearance;
    }
    p.setPen(pen_);
    const bool still = KitEnvironment::reduceMotion(this);
    const double t = elapsed();
    for (int k = 0; k < n; ++k) {
        const RingLook ring = drawnLook(k, still, t);
        if (ring.opacity <= 0) {
            continue;
        }
        p.setOpacity(std::clamp(ring.opacity, 0.0, 1.0));
        const double radius = options_.diameter / 2 * ring.scale;
        p.drawEllipse(centre, radius, radius);
    }
}

void ListeningRings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restart();
    refreshClock();
}

void ListeningRings::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    refreshClock();
}

bool ListeningRings::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        const bool still = KitEnvironment::reduceMotion(this);
        if (still != reduceMotion_) {
            reduceMotion_ = still;
            // Turning reduce motion off starts the staggered loop afresh.
            if (!still && isVisible()) {
                restart();
            }
        }
        refreshClock();
        update();
        return true;
    }
    return QWidget::event(event);
}

} // namespace orlune
