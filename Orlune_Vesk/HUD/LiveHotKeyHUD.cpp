#include "Orlune_Vesk/HUD/LiveHotKeyHUD.hpp"

#include "Core/Transforms/TransformGroup.hpp"
#include "OrluneUI/Kit/DisplayFrameClock.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/KitTabOrder.hpp"
#include "Orlune_Vesk/HUD/HUDAccessibilityNotice.hpp"
#include "Orlune_Vesk/HUD/HUDGlow.hpp"
#include "Orlune_Vesk/HUD/HUDLook.hpp"
#include "Orlune_Vesk/HUD/HUDPill.hpp"
#include "Orlune_Vesk/HUD/HUDReshapeCard.hpp"
#include "Orlune_Vesk/HUD/HUDReshapeOrbit.hpp"
#include "Orlune_Vesk/HUD/HUDRewritePrompt.hpp"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace orlune {

LiveHotKeyHUD::LiveHotKeyHUD(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs_(std::move(inputs))
    , glowFrames_(new DisplayFrameClock(this, [this] { update(); }))
    , fadeFrames_(new DisplayFrameClock(this, [this] { advanceFade(); })) {
    setObjectName(QStringLiteral("hud"));
    setFixedSize(kWidth, kHeight);
    // The HUD is dark whatever the desktop's appearance.
    KitEnvironment::setAppearance(this, Appearance::dark);
    if (!inputs_.now) {
        inputs_.now = [] { return Date::now(); };
    }

    stack_ = new QWidget(this);
    stack_->setObjectName(QStringLiteral("hud.stack"));
    auto* column = new QVBoxLayout(stack_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    column->setSizeConstraint(QLayout::SetFixedSize);
    slot_ = new QWidget(stack_);
    auto* slotColumn = new QVBoxLayout(slot_);
    slotColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(slot_, 0, Qt::AlignHCenter);
    notice_ = new HUDAccessibilityNotice(
        [this] {
            if (inputs_.actions.openAccessibility) {
                inputs_.actions.openAccessibility();
            }
        },
        stack_);
    column->addWidget(notice_, 0, Qt::AlignHCenter);
    pill_ = new HUDPill(
        [this] {
            if (inputs_.actions.finish) {
                inputs_.actions.finish();
            }
        },
        inputs_.now, stack_);
    pill_->setKeptUploadActions(
        [this] {
            if (inputs_.actions.sendKeptUploadAgain) {
                inputs_.actions.sendKeptUploadAgain();
            }
        },
        [this] {
            if (inputs_.actions.discardKeptUpload) {
                inputs_.actions.discardKeptUpload();
            }
        });
    column->addWidget(pill_, 0, Qt::AlignHCenter);
    stack_->installEventFilter(this);

    HotKeyHUDInteraction& interaction = *inputs_.interaction;
    for (const auto property :
         {HotKeyHUDInteraction::Property::isPrompting, HotKeyHUDInteraction::Property::startedAt,
          HotKeyHUDInteraction::Property::isVisible,
          HotKeyHUDInteraction::Property::revealsActions}) {
        observations_.push_back(interaction.observe(property, [this] { apply(); }));
    }
    observations_.push_back(
        interaction.reshape().observe(TransformPreviewModel::Property::state, [this] { apply(); }));
    content_ = inputs_.content();
    apply();
}

LiveHotKeyHUD::~LiveHotKeyHUD() {
    for (Subscription& s : observations_) {
        s.cancel();
    }
    cancelReveal();
}

HUDReshapeOrbit* LiveHotKeyHUD::orbit() const {
    return orbit_.data();
}

HUDRewritePrompt* LiveHotKeyHUD::prompt() const {
    return prompt_.data();
}

HUDReshapeCard* LiveHotKeyHUD::card() const {
    return card_.data();
}

Executor& LiveHotKeyHUD::executor() const {
    Executor* e = KitEnvironment::executor(this);
    return e != nullptr ? *e : Executor::main();
}

void LiveHotKeyHUD::refresh() {
    content_ = inputs_.content();
    apply();
}

int LiveHotKeyHUD::reshapePhase() const {
    const HotKeyHUDInteraction& interaction = *inputs_.interaction;
    if (interaction.reshape().isActive()) {
        return 3;
    }
    if (interaction.isPrompting()) {
        return 2;
    }
    return showsActions_ ? 1 : 0;
}

void LiveHotKeyHUD::apply() {
    const HotKeyHUDInteraction& interaction = *inputs_.interaction;
    const bool visible = interaction.isVisible();
    pill_->setContent(content_, interaction.startedAt());
    notice_->setVisible(content_.stage.kind() == HotKeyHUDStage::Kind::needsAccessibility);
    refreshReveal();
    applySlot();
    if (card_) {
        card_->setCanPaste(content_.canPaste);
    }
    if (visible != shown_) {
        shown_ = visible;
        fadeStart_ = KitEnvironment::now(this);
        fadeFrames_->setRunning(composited_ && isVisible());
    }
    stack_->setVisible(visible || isFading());
    const bool busy = interaction.reshape().state().isRunning() || interaction.isPrompting();
    const bool changed = busy_.has_value() && *busy_ != busy;
    busy_ = busy;
    refreshGlowClock();
    relayout();
    update();
    if (changed && inputs_.actions.activityChanged) {
        inputs_.actions.activityChanged();
    }
}

void LiveHotKeyHUD::focusFirstAction() {
    const bool revealable = content_.stage.isDelivered() && content_.result.has_value() &&
                            inputs_.interaction->revealsActions();
    if (revealable && !showsActions_) {
        cancelReveal();
        showsActions_ = true;
        apply();
    }
    for (QWidget* stop : KitTabOrder::stops(this)) {
        if (stop->isVisible() && stop->isEnabled()) {
            stop->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void LiveHotKeyHUD::cancelReveal() {
    ++revealGeneration_;
    if (revealTimer_) {
        executor().cancelTimer(*revealTimer_);
        revealTimer_.reset();
    }
}

void LiveHotKeyHUD::refreshReveal() {
    const HotKeyHUDInteraction& interaction = *inputs_.interaction;
    const bool key =
        content_.stage.isDelivered() && content_.result.has_value() && interaction.revealsActions();
    if (!key) {
        // A new take, a result gone or the host's word: the orbit goes at once.
        cancelReveal();
        showsActions_ = false;
        return;
    }
    // The wait runs only while the HUD is in view.
    if (!interaction.isVisible()) {
        cancelReveal();
        return;
    }
    if (showsActions_ || revealTimer_) {
        return;
    }
    const double wait = KitEnvironment::reduceMotion(this) ? 0 : kRevealSeconds;
    cancelReveal();
    const std::uint64_t generation = revealGeneration_;
    const QPointer<LiveHotKeyHUD> self(this);
    Executor& e = executor();
    revealTimer_ =
        e.postAtCancellable(e.now() + std::chrono::duration_cast<Executor::Clock::duration>(
                                          std::chrono::duration<double>(wait)),
                            [self, generation] {
                                if (!self || self->revealGeneration_ != generation) {
                                    return;
                                }
                                self->revealTimer_.reset();
                                self->showsActions_ = true;
                                self->apply();
                            });
}

void LiveHotKeyHUD::applySlot() {
    const int phase = reshapePhase();
    auto drop = [](auto& piece) {
        if (piece) {
            piece->hide();
            piece->deleteLater();
            piece = nullptr;
        }
    };
    if (phase != 1) {
        drop(orbit_);
    }
    if (phase != 2) {
        drop(prompt_);
    }
    if (phase != 3) {
        drop(card_);
    }
    QLayout* layout = slot_->layout();
    if (phase == 1 && !orbit_ && content_.result) {
        orbit_ = new HUDReshapeOrbit(
            TransformGroup::all(), [this](TextTransform t) { runTransform(std::move(t)); },
            [this] { openPrompt(); }, slot_);
        layout->addWidget(orbit_);
        layout->setAlignment(orbit_, Qt::AlignHCenter);
    } else if (phase == 2 && !prompt_) {
        prompt_ = new HUDRewritePrompt([this](std::string i) { sendPrompt(std::move(i)); },
                                       [this] { cancelPrompt(); }, slot_);
        layout->addWidget(prompt_);
        layout->setAlignment(prompt_, Qt::AlignHCenter);
    } else if (phase == 3 && !card_) {
        card_ = new HUDReshapeCard(
            inputs_.interaction->reshapeModel(), content_.canPaste,
            [this](std::string text) {
                inputs_.interaction->reshape().reset();
                if (inputs_.actions.paste) {
                    inputs_.actions.paste(std::move(text));
                }
            },
            slot_);
        layout->addWidget(card_);
        layout->setAlignment(card_, Qt::AlignHCenter);
    }
    slot_->setVisible(phase != 0 && (orbit_ || prompt_ || card_));
}

void LiveHotKeyHUD::runTransform(TextTransform transform) {
    if (content_.result) {
        inputs_.interaction->reshape().start(std::move(transform), *content_.result);
    }
}

void LiveHotKeyHUD::openPrompt() {
    inputs_.interaction->setIsPrompting(true);
    if (inputs_.actions.promptChanged) {
        inputs_.actions.promptChanged(true);
    }
}

void LiveHotKeyHUD::sendPrompt(std::string instruction) {
    inputs_.interaction->setIsPrompting(false);
    if (inputs_.actions.promptChanged) {
        inputs_.actions.promptChanged(false);
    }
    if (content_.result) {
        inputs_.interaction->reshape().start(TextTransform::custom(std::move(instruction)),
                                             *content_.result);
    }
}

void LiveHotKeyHUD::cancelPrompt() {
    inputs_.interaction->setIsPrompting(false);
    if (inputs_.actions.promptChanged) {
        inputs_.actions.promptChanged(false);
    }
}

double LiveHotKeyHUD::presence() const {
    if (!composited_ || !fadeStart_) {
        return shown_ ? 1 : 0;
    }
    const double elapsed =
        std::chrono::duration<double>(KitEnvironment::now(this) - *fadeStart_).count();
    const double p = std::clamp(elapsed / (shown_ ? kFadeInSeconds : kFadeOutSeconds), 0.0, 1.0);
    // Ease out coming in, ease in going away.
    return shown_ ? 1 - (1 - p) * (1 - p) * (1 - p) : 1 - p * p;
}

bool LiveHotKeyHUD::isFading() const {
    const double p = presence();
    return fadeStart_.has_value() && composited_ && (shown_ ? p < 1 : p > 0);
}

void LiveHotKeyHUD::advanceFade() {
    const double p = presence();
    if (composited_ && window() != this) {
        window()->setWindowOpacity(p);
    }
    const int drop =
        KitEnvironment::reduceMotion(this) ? 0 : static_cast<int>(std::lround(kRise * (1 - p)));
    stack_->move(base_.x(), base_.y() + drop);
    if (!isFading()) {
        fadeFrames_->setRunning(false);
        fadeStart_.reset();
        if (!shown_ && !stack_->isHidden()) {
            stack_->hide();
            if (onContentChanged_) {
                onContentChanged_();
            }
        }
    }
    update();
}

void LiveHotKeyHUD::relayout() {
    stack_->adjustSize();
    const QSize size = stack_->sizeHint();
    base_ = QRect((kWidth - size.width()) / 2, kHeight - kBottomInset - size.height(), size.width(),
                  size.height());
    stack_->setGeometry(base_);
    if (isFading()) {
        advanceFade();
    }
    const QRect rect = stackRect();
    if (rect != reported_) {
        reported_ = rect;
        if (inputs_.actions.layoutChanged) {
            inputs_.actions.layoutChanged(HUDRect{double(rect.x()), double(rect.y()),
                                                  double(rect.width()), double(rect.height())});
        }
    }
    if (onContentChanged_) {
        onContentChanged_();
    }
}

QRect LiveHotKeyHUD::stackRect() const {
    return inputs_.interaction->isVisible() ? base_ : QRect();
}

QRegion LiveHotKeyHUD::contentRegion(bool withGlow) const {
    QRegion region;
    // A fading HUD keeps its shape until it is gone.
    if (stack_->isHidden()) {
        return region;
    }
    auto add = [&](const QWidget* piece, double radius, int margin) {
        if (piece == nullptr || piece->isHidden()) {
            return;
        }
        const QRect r(piece->mapTo(this, QPoint(0, 0)), piece->size());
        const QRectF grown = QRectF(r).adjusted(-margin, -margin, margin, margin);
        region +=
            QRegion(KitShapes::roundedRect(grown, radius + margin).toFillPolygon().toPolygon());
    };
    add(pill_, HUDLook::kSurfaceRadius, withGlow ? kGlowMargin : 0);
    add(notice_, 24, 0);
    add(card_, 24, 0);
    add(prompt_, 22, 0);
    if (orbit_) {
        for (const QObject* child : orbit_->children()) {
            if (const auto* chip = qobject_cast<const QWidget*>(child)) {
                add(chip, chip->height() / 2.0, 0);
            }
        }
    }
    return region;
}

void LiveHotKeyHUD::setComposited(bool composited) {
    composited_ = composited;
    refreshGlowClock();
    update();
    if (onContentChanged_) {
        onContentChanged_();
    }
}

bool LiveHotKeyHUD::isGlowMoving() const {
    return glowFrames_->isRunning();
}

void LiveHotKeyHUD::refreshGlowClock() {
    glowFrames_->setRunning(composited_ && isVisible() && inputs_.interaction->isVisible() &&
                            !KitEnvironment::reduceMotion(this) && HUDGlow::moves(content_.stage));
}

bool LiveHotKeyHUD::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stack_ && event->type() == QEvent::LayoutRequest) {
        QWidget::eventFilter(watched, event);
        relayout();
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

bool LiveHotKeyHUD::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
        refreshGlowClock();
        if (event->type() == QEvent::Hide) {
            // Hidden, nothing is left to fade.
            fadeFrames_->setRunning(false);
            fadeStart_.reset();
            stack_->setVisible(shown_);
        }
        if (event->type() == QEvent::Show) {
            refreshReveal();
            fadeFrames_->setRunning(isFading());
        }
        break;
    default:
        if (event->type() == KitEnvironment::changedEventType()) {
            refreshGlowClock();
        }
        break;
    }
    return QWidget::event(event);
}

void LiveHotKeyHUD::paintEvent(QPaintEvent*) {
    if (stack_->isHidden()) {
        return;
    }
    QPainter p(this);
    // Shadows only with a compositor: an opaque window's shape would cut them off square.
    if (composited_) {
        auto shadow = [&](const QWidget* piece, double radius) {
            if (piece != nullptr && !piece->isHidden()) {
                HUDLook::paintShadow(
                    p, QRectF(QRect(piece->mapTo(this, QPoint(0, 0)), piece->size())), radius);
            }
        };
        shadow(card_, 24);
        shadow(prompt_, 22);
        shadow(notice_, 24);
        shadow(pill_, HUDLook::kSurfaceRadius);
    }
    const QRect pill(pill_->mapTo(this, QPoint(0, 0)), pill_->size());
    p.setOpacity(1);
    // The glow lies outside the opaque window's shape.
    if (composited_) {
        HUDGlow::paint(p, QRectF(pill), HUDLook::kSurfaceRadius, content_.stage,
                       HUDLook::seconds(this), isGlowMoving());
    }
}

} // namespace orlune
