#include "OrluneUI/Content/Transcript/TranscriptCard.hpp"

#include "OrluneUI/Content/Transcript/TranscriptAudioSlot.hpp"
#include "OrluneUI/Kit/DisplayFrameClock.hpp"
#include "OrluneUI/Kit/FadedShadowEffect.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneBadge.hpp"
#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneShadow.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "OrluneUI/Kit/ShareMenu.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace orlune {
namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QColor mixed(const QColor& a, const QColor& b, double f) {
    const auto lerp = [f](float x, float y) { return x + (y - x) * static_cast<float>(f); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                            lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

} // namespace

TranscriptChip::TranscriptChip(std::string systemImage, QString label, std::function<void()> action,
                               QWidget* parent)
    : KitButton(parent)
    , systemImage_(std::move(systemImage)) {
    KitAccessibility::setLabel(this, label);
    setAction(std::move(action));
    setPressStyle(PressableButtonStyle::silent());
    setFocusRing(OrluneRadius::pill);
    const int side = static_cast<int>(OrluneSize::minimumHitTarget);
    setFixedSize(side, side);
}

QSize TranscriptChip::sizeHint() const {
    const int side = static_cast<int>(OrluneSize::minimumHitTarget);
    return QSize(side, side);
}

bool TranscriptChip::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    const double r = width() / 2.0;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void TranscriptChip::paintButton(QPainter& p, const QRectF& rect) {
    QPainterPath circle;
    circle.addEllipse(rect);
    p.fillPath(circle, resolve(OrluneColors::background));
    paintHoverWash(p, circle);
    p.setPen(QPen(resolve(OrluneColors::textTertiary, 0.25), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(KitShapes::strokeInside(rect, 1));
    OrluneSymbols::paint(p, rect, systemImage_, OrluneIconSize::sm, OrluneIconWeight::standard,
                         resolve(OrluneColors::textPrimary));
}

TranscriptMetaLine::TranscriptMetaLine(QWidget* parent)
    : QWidget(parent)
    , from_(OrluneColors::textTertiary)
    , to_(OrluneColors::textTertiary)
    , frames_(new DisplayFrameClock(this, [this] {
        update();
        if (!mix_.isAnimating(KitEnvironment::now(this))) {
            frames_->setRunning(false);
        }
    })) {
    KitAccessibility::setHidden(this, true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TranscriptMetaLine::setContent(const QString& text, KitColor color) {
    const bool recolour = color != to_;
    text_ = text;
    if (recolour) {
        const auto now = KitEnvironment::now(this);
        // Start from the colour on screen, so a change mid-way does not jump.
        const double f = mix_.valueAt(now);
        const Appearance a = KitEnvironment::appearance(this);
        const QColor shown = mixed(from_.resolve(a), to_.resolve(a), f);
        from_ = KitColor::fixed(shown.name().toStdString());
        to_ = color;
        mix_.set(0);
        mix_.animateTo(1,
                       OrluneMotion::unlessReduced(OrluneMotion::standard(),
                                                   KitEnvironment::reduceMotion(this)),
                       now);
        frames_->setRunning(isVisible() && mix_.isAnimating(now));
    }
    updateGeometry();
    update();
}

QColor TranscriptMetaLine::drawnColor() const {
    const Appearance a = KitEnvironment::appearance(this);
    return mixed(from_.resolve(a), to_.resolve(a), mix_.valueAt(KitEnvironment::now(this)));
}

bool TranscriptMetaLine::isFrameClockRunning() const {
    return frames_->isRunning();
}

QSize TranscriptMetaLine::sizeHint() const {
    const QSizeF line = KitPainting::lineSize(text_, OrluneFonts::caption());
    return QSize(static_cast<int>(std::ceil(line.width())),
                 static_cast<int>(std::ceil(line.height())));
}

QSize TranscriptMetaLine::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

void TranscriptMetaLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KitPainting::drawLine(p, QRectF(rect()), text_, OrluneFonts::caption(), drawnColor());
}

void TranscriptMetaLine::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_->setRunning(false);
}

TranscriptCard::TranscriptCard(Options options, QWidget* parent)
    : QAbstractButton(parent)
    , options_(std::move(options))
    , confirmation_(this, [this](bool) {
        if (meta_ != nullptr) {
            const bool showing = confirmation_.isShowing();
            meta_->setContent(showing ? QStringLiteral("Copied")
                                      : qs(metaLine(options_.timestamp, options_.stats)),
                              showing ? OrluneColors::accent : OrluneColors::textTertiary);
        }
    }) {
    // A button so that a click, Space and the accessibility press all reach onTap; the chips
    // inside take their own clicks.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (options_.onTap) {
            options_.onTap();
        }
    });
    effect_ = new FadedShadowEffect(OrluneShadow::card, this);
    setGraphicsEffect(effect_);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(static_cast<int>(OrluneSpacing::sm));
    rebuild();
}

TranscriptCard::~TranscriptCard() = default;

std::string TranscriptCard::metaLine(const std::string& timestamp,
                                     const std::optional<std::string>& stats) {
    if (stats && !stats->empty()) {
        return timestamp + " \u00B7 " + *stats;
    }
    return timestamp;
}

void TranscriptCard::setOptions(Options options) {
    options_ = std::move(options);
    rebuild();
}

void TranscriptCard::rebuild() {
    auto* stack = static_cast<QVBoxLayout*>(layout());
    // Children of the last values go; the confirmation stays with the card.
    for (QWidget* old : {static_cast<QWidget*>(text_), chips_, player_, hint_}) {
        delete old;
    }
    delete shareMenu_;
    text_ = nullptr;
    meta_ = nullptr;
    copy_ = nullptr;
    share_ = nullptr;
    shareMenu_ = nullptr;
    chips_ = nullptr;
    player_ = nullptr;
    hint_ = nullptr;

    effect_->setOpacity(options_.muted ? 0.75 : 1.0);
    const QString reading = qs(options_.text) + QStringLiteral(", ") + qs(options_.timestamp);

    text_ = new KitLabel(qs(options_.text), OrluneFonts::body(), OrluneColors::textPrimary, this);
    KitAccessibility::setLabel(text_, reading);
    KitAccessibility::setIdentifier(text_, QStringLiteral("transcript.text"));
    stack->addWidget(text_);

    chips_ = new QWidget(this);
    auto* row = new QHBoxLayout(chips_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(OrluneSpacing::sm));
    meta_ = new TranscriptMetaLine(chips_);
    const bool showing = confirmation_.isShowing();
    meta_->setContent(showing ? QStringLiteral("Copied")
                              : qs(metaLine(options_.timestamp, options_.stats)),
                      showing ? OrluneColors::accent : OrluneColors::textTertiary);
    row->addWidget(meta_, 1);
    row->addSpacing(static_cast<int>(OrluneSpacing::sm));
    if (options_.showsActions || options_.onCopy) {
        copy_ = new TranscriptChip(
            "doc.on.doc", QStringLiteral("Copy"), [this] { copyText(); }, chips_);
        KitAccessibility::setIdentifier(copy_, QStringLiteral("transcript.copy"));
        row->addWidget(copy_);
    }
    if (options_.showsActions || options_.onShare) {
        shareMenu_ = new ShareMenu(ShareContent::ofText(options_.text), this);
        share_ = new TranscriptChip(
            "square.and.arrow.up", QStringLiteral("Share"),
            [this] {
                if (options_.onShare) {
                    options_.onShare();
                }
                shareMenu_->popUpBelow(share_);
            },
            chips_);
        KitAccessibility::setIdentifier(share_, QStringLiteral("transcript.share"));
        row->addWidget(share_);
    }
    stack->addWidget(chips_);

    if (options_.audioURL) {
        player_ = makeTranscriptAudioPlayer(*options_.audioURL,
                                            std::max(0.0, options_.audioDuration), this);
        stack->addWidget(player_);
    }
    if (options_.onTap && options_.rewriteChanged) {
        hint_ = new PolishedCompareHint(this);
        stack->addWidget(hint_);
    }

    const bool tappable = static_cast<bool>(options_.onTap);
    if (tappable) {
        KitAccessibility::setRole(this, QAccessible::Button);
        KitAccessibility::setLabel(this, reading);
        KitAccessibility::setHint(this, QStringLiteral("Opens dictation details"));
        setFocusPolicy(Qt::TabFocus);
        if (ring_ == nullptr) {
            ring_ = new FocusRing(this, OrluneRadius::xl);
        }
    } else {
        KitAccessibility::setRole(this, QAccessible::Grouping);
        KitAccessibility::setLabel(this, QString());
        KitAccessibility::setHint(this, QString());
        setFocusPolicy(Qt::NoFocus);
        delete ring_;
        ring_ = nullptr;
    }
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    update();
}

void TranscriptCard::copyText() {
    if (options_.onCopy) {
        options_.onCopy();
        confirmation_.show();
        return;
    }
    // A write that did not take must not read "Copied".
    if (ShareServices::of(this).clipboard->writeText(options_.text)) {
        confirmation_.show();
    }
}

int TranscriptCard::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

bool TranscriptCard::hitButton(const QPoint& pos) const {
    return options_.onTap &&
           KitShapes::roundedRect(QRectF(rect()), OrluneRadius::xl).contains(QPointF(pos));
}

void TranscriptCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(KitShapes::roundedRect(QRectF(rect()), OrluneRadius::xl),
               OrluneColors::surface.resolve(KitEnvironment::appearance(this)));
}

void TranscriptCard::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (options_.onTap && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace orlune
