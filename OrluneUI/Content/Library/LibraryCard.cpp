#include "OrluneUI/Content/Library/LibraryCard.hpp"

#include "OrluneUI/Content/Audio/AudioPlayerView.hpp"
#include "OrluneUI/Content/Library/LibraryCardLook.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneShadow.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace orlune {

LibraryCard::LibraryCard(LibraryCardData data, LibraryLayout layout, std::function<void()> onTap,
                         QWidget* parent, std::shared_ptr<AudioFilePlayerOpening> playback)
    : QWidget(parent)
    , data_(std::move(data))
    , layout_(layout)
    , onTap_(std::move(onTap))
    , playback_(std::move(playback)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    KitShadow::apply(this, OrluneShadow::card);
    if (onTap_) {
        KitAccessibility::setRole(this, QAccessible::Button);
        setFocusPolicy(Qt::TabFocus);
        new FocusRing(this, LibraryCardLook::kCornerRadius);
    } else {
        KitAccessibility::setRole(this, QAccessible::StaticText);
    }
    apply();
}

void LibraryCard::setCard(LibraryCardData data, LibraryLayout layout) {
    if (data == data_ && layout == layout_) {
        return;
    }
    data_ = std::move(data);
    layout_ = layout;
    apply();
}

void LibraryCard::apply() {
    KitAccessibility::setLabel(this, LibraryCardLook::spokenLabel(data_));
    KitAccessibility::setHint(this, onTap_ ? LibraryCardLook::hint(data_.kind) : QString());
    if (LibraryCardLook::showsPlayer(data_, layout_)) {
        if (player_ == nullptr) {
            player_ = new AudioPlayerView(*data_.audioURL, data_.audioDuration, this, playback_);
            player_->show();
        } else {
            player_->setSource(*data_.audioURL, data_.audioDuration);
        }
    } else if (player_ != nullptr) {
        // Another layout: the player goes, and its model with it.
        delete player_;
        player_ = nullptr;
    }
    updateGeometry();
    placePlayer();
    update();
}

LibraryCardGeometry LibraryCard::cardGeometry() const {
    return LibraryCardPainter::layOut(data_, layout_, width());
}

void LibraryCard::placePlayer() {
    if (player_ == nullptr) {
        return;
    }
    const LibraryCardGeometry g = cardGeometry();
    if (g.player) {
        player_->setGeometry(g.player->toAlignedRect());
    }
}

QSize LibraryCard::sizeHint() const {
    const int width = 420;
    return {width, heightForWidth(width)};
}

QSize LibraryCard::minimumSizeHint() const {
    return {static_cast<int>(2 * LibraryCardLook::of(layout_).padding + 60),
            heightForWidth(std::max(width(), 200))};
}

int LibraryCard::heightForWidth(int width) const {
    return static_cast<int>(LibraryCardPainter::layOut(data_, layout_, width).height);
}

void LibraryCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    LibraryCardPainter::paint(p, QPointF(0, 0), cardGeometry(), data_, layout_,
                              KitEnvironment::appearance(this),
                              {.paintsPlayer = false, .focused = false});
}

void LibraryCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePlayer();
}

void LibraryCard::mousePressEvent(QMouseEvent* event) {
    if (onTap_ && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void LibraryCard::mouseReleaseEvent(QMouseEvent* event) {
    const LibraryCardGeometry g = cardGeometry();
    const QPainterPath outline = KitShapes::roundedRect(
        QRectF(QPointF(0, 0), QSizeF(g.width, g.height)), LibraryCardLook::kCornerRadius);
    // The player takes its own clicks; any other one inside the outline opens the item.
    const bool onPlayer = g.player && g.player->contains(event->position());
    if (onTap_ && event->button() == Qt::LeftButton && outline.contains(event->position()) &&
        !onPlayer) {
        onTap_();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void LibraryCard::keyPressEvent(QKeyEvent* event) {
    if (onTap_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                   event->key() == Qt::Key_Enter)) {
        onTap_();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool LibraryCard::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        update();
    }
    return QWidget::event(event);
}

} // namespace orlune
