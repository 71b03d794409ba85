#include "OrluneUI/Kit/SegmentedTrack.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitRadioGroup.hpp"
#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QPainter>
#include <QTimer>

namespace orlune {
namespace {

QFont segmentFont() {
    return OrluneFonts::sans(14, QFont::DemiBold, TextStyle::body);
}

// One segment: its label only; the track draws the pill behind it.
class SegmentButton final : public KitButton {
public:
    SegmentButton(const SegmentedTrack::Segment& segment, QWidget* parent)
        : KitButton(parent)
        , segment_(segment) {
        KitAccessibility::setLabel(this, segment.symbol ? segment.label : segment.title);
        setFocusRing(OrluneRadius::md);
    }
    void setSelectedLook(bool selected) {
        selected_ = selected;
        update();
    }

protected:
    void paintButton(QPainter& p, const QRectF& rect) override {
        const QColor fg =
            resolve(selected_ ? OrluneColors::textPrimary : OrluneColors::textSecondary);
        if (segment_.symbol) {
            OrluneSymbols::paint(p, rect, *segment_.symbol, OrluneIconSize::sm,
                                 OrluneIconWeight::standard, fg);
            return;
        }
        // One line, shrinking to 60 % before it is cut.
        const QFont font =
            KitPainting::shrunkToFit(segment_.title, segmentFont(), rect.width() - 8, 0.6);
        KitPainting::drawLine(p, rect.adjusted(4, 0, -4, 0), segment_.title, font, fg,
                              Qt::AlignCenter);
    }

private:
    SegmentedTrack::Segment segment_;
    bool selected_ = false;
};

} // namespace

SegmentedTrack::SegmentedTrack(std::vector<Segment> segments, std::optional<std::size_t> selected,
                               Feel feel, std::function<void(std::size_t)> onChoose,
                               QWidget* parent)
    : QWidget(parent)
    , segments_(std::move(segments))
    , radio_(new KitRadioGroup(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(OrluneSize::controlHeight));
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        auto* button = new SegmentButton(segments_[i], this);
        if (feel == Feel::pressable) {
            button->setPressStyle(PressableButtonStyle::silent());
        } else {
            button->setPressStyle(std::nullopt);
        }
        button->setAction([onChoose, i] { onChoose(i); });
        buttons_.push_back(button);
    }
    radio_->setMembers(buttons_);
    setSelected(selected, false);
}

QRectF SegmentedTrack::segmentRect(std::size_t index) const {
    const double pad = OrluneSpacing::xxs;
    const double inner = width() - 2 * pad;
    const double w = segments_.empty() ? 0 : inner / static_cast<double>(segments_.size());
    return QRectF(pad + w * static_cast<double>(index), pad, w, height() - 2 * pad);
}

void SegmentedTrack::setSelected(std::optional<std::size_t> selected, bool animated) {
    if (selected && *selected >= segments_.size()) {
        selected.reset();
    }
    const bool hadPill = selected_.has_value();
    selected_ = selected;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        static_cast<SegmentButton*>(buttons_[i])->setSelectedLook(selected == i);
    }
    radio_->setChecked(selected ? buttons_[*selected] : nullptr);
    if (selected) {
        const double x = segmentRect(*selected).left();
        if (animated && hadPill) {
            pillX_.animateTo(x,
                             OrluneMotion::unlessReduced(OrluneMotion::standard(),
                                                         KitEnvironment::reduceMotion(this)),
                             KitEnvironment::now(this));
        } else {
            pillX_.set(x);
        }
    }
    update();
}

QRectF SegmentedTrack::pillRect() const {
    if (!selected_) {
        return {};
    }
    QRectF r = segmentRect(*selected_);
    r.moveLeft(pillX_.valueAt(KitEnvironment::now(this)));
    return r;
}

QSize SegmentedTrack::sizeHint() const {
    return QSize(static_cast<int>(segments_.size()) * 80 + 8,
                 static_cast<int>(OrluneSize::controlHeight));
}

void SegmentedTrack::resizeEvent(QResizeEvent*) {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setGeometry(segmentRect(i).toAlignedRect());
    }
    if (selected_) {
        pillX_.set(segmentRect(*selected_).left());
    }
}

void SegmentedTrack::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = KitEnvironment::appearance(this);
    p.fillPath(KitShapes::roundedRect(QRectF(rect()), OrluneRadius::lg),
               OrluneColors::background.resolve(a));
    if (selected_) {
        const QPainterPath pill = KitShapes::roundedRect(pillRect(), OrluneRadius::md);
        // The track's inset is all the room the pill's shadow has: a card's deep shadow would
        // be cut into a hard band at the track's edge, so the pill's stays within it.
        static constexpr OrluneShadow kInset{OrluneShadow::card.color, 0.12, 6, 0, 1};
        KitShadow::paint(p, pill, kInset);
        p.fillPath(pill, OrluneColors::surface.resolve(a));
        if (pillX_.isAnimating(KitEnvironment::now(this))) {
            QTimer::singleShot(16, this, qOverload<>(&QWidget::update));
        }
    }
}

} // namespace orlune
