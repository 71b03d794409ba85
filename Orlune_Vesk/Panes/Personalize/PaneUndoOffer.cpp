#include "Orlune_Vesk/Panes/Personalize/PaneUndoOffer.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Base/Duration.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/UndoBanner.hpp"

#include <QEvent>
#include <QWidget>

namespace orlune {
namespace {

constexpr int kInset = 22;

// Runs on the pane's executor; holds nothing of the pane, so it may end after the pane.
Task<void> undoWait(DeletionKey key, std::function<void(DeletionKey)> expire) {
    try {
        co_await sleepFor(Duration::seconds(PaneUndoOffer::kSeconds));
    } catch (const Cancelled&) {
        // Replaced, hidden or closed: the offer ends now.
    }
    if (expire) {
        expire(key);
    }
}

} // namespace

PaneUndoOffer::PaneUndoOffer(QWidget* pane, std::function<void()> undo,
                             std::function<void(DeletionKey)> expire)
    : QObject(pane)
    , pane_(pane)
    , undo_(std::move(undo))
    , expire_(std::move(expire)) {
    pane_->installEventFilter(this);
}

PaneUndoOffer::~PaneUndoOffer() {
    wait_.cancel();
}

void PaneUndoOffer::follow(std::optional<Offer> offer) {
    if (!offer || !pane_->isVisible()) {
        end();
        return;
    }
    if (key_ == offer->key && banner_ != nullptr) {
        return;
    }
    end();
    key_ = offer->key;
    if (Executor* executor = KitEnvironment::executor(pane_)) {
        wait_ = spawn(*executor, undoWait(offer->key, expire_));
    }
    banner_ = new UndoBanner(offer->message, undo_, pane_);
    banner_->setObjectName(QStringLiteral("undoBanner"));
    place();
    banner_->show();
}

void PaneUndoOffer::end() {
    // The cancelled wait still tells its own key.
    wait_.cancel();
    wait_ = {};
    key_.reset();
    if (banner_ != nullptr) {
        banner_->hide();
        banner_->deleteLater();
        banner_ = nullptr;
    }
}

void PaneUndoOffer::place() {
    if (banner_ == nullptr) {
        return;
    }
    const int width = pane_->width() - 2 * kInset;
    const int height = banner_->sizeHint().height();
    banner_->setGeometry(kInset, pane_->height() - kInset - height, width, height);
    banner_->raise();
}

bool PaneUndoOffer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pane_) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
            place();
        } else if (event->type() == QEvent::Hide) {
            end();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orlune
