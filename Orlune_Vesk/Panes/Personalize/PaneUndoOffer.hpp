#pragma once

#include "Core/Async/Handle.hpp"
#include "OrluneFeatures/Library/DeletionKey.hpp"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace orlune {

class UndoBanner;

// The undo offer of a pane's last deletion: the kit's UndoBanner over the bottom of the pane,
// 22 points in from the sides and the bottom, for 4 seconds of the pane's executor. The offer
// ends, and `expire` is told the key of the deletion it offered, when the wait runs out, when
// a newer deletion replaces it, when the pane is hidden or when the offer is destroyed; so an
// offer that ends never drops a newer deletion's record. GUI thread.
class PaneUndoOffer final : public QObject {
    Q_OBJECT

public:
    static constexpr int kSeconds = 4;

    struct Offer {
        DeletionKey key;
        QString message;
    };

    // `pane` holds the banner; `undo` is the banner's Undo.
    PaneUndoOffer(QWidget* pane, std::function<void()> undo,
                  std::function<void(DeletionKey)> expire);
    ~PaneUndoOffer() override;
    PaneUndoOffer(const PaneUndoOffer&) = delete;
    PaneUndoOffer& operator=(const PaneUndoOffer&) = delete;

    // Shows the offer of the model's current record, or nothing for none. The offer of the key
    // already shown keeps its wait; another key ends the running wait first. Shown only while
    // the pane is visible.
    void follow(std::optional<Offer> offer);

    UndoBanner* banner() const { return banner_; }
    std::optional<DeletionKey> key() const { return key_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void end();
    void place();

    QWidget* pane_;
    std::function<void()> undo_;
    std::function<void(DeletionKey)> expire_;
    std::optional<DeletionKey> key_;
    Handle<void> wait_;
    UndoBanner* banner_ = nullptr;
};

} // namespace orlune
