#include "OrluneUI/Kit/LibrarySwipeActions.hpp"

#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>

namespace orlune {
namespace {

class ActionTile final : public KitButton {
public:
    explicit ActionTile(LibrarySwipeActions::Action action, QWidget* parent)
        : KitButton(parent)
        , action_(std::move(action)) {
        setPressStyle(std::nullopt);
        setFocusRing(OrluneRadius::lg);
        KitAccessibility::setLabel(this, action_.title);
        setAction(action_.run);
        setFixedSize(120, 64);
    }

protected:
    void paintButton(QPainter& p, const QRectF& rect) override {
        const QColor tint = resolve(action_.tint);
        p.fillRect(rect, tint);
        // Light tints (the dark appearance's greens) take dark text, deep ones light text.
        const QColor fg = tint.lightness() > 150 ? resolve(OrluneColors::onConfirm)
                                                 : resolve(OrluneColors::onPrimary);
        OrluneSymbols::paint(p, QRectF(rect.left(), rect.top() + 8, rect.width(), 24),
                             action_.systemImage, OrluneIconSize::md, OrluneIconWeight::standard,
                             fg);
        KitPainting::drawLine(p, QRectF(rect.left() + 4, rect.top() + 36, rect.width() - 8, 20),
                              action_.title, OrluneFonts::caption(), fg, Qt::AlignCenter);
    }

private:
    LibrarySwipeActions::Action action_;
};

} // namespace

LibrarySwipeActions::LibrarySwipeActions(bool pinned, std::function<void()> onTogglePin,
                                         std::function<void()> onMove,
                                         std::function<void()> onDelete)
    : pinned_(pinned)
    , onTogglePin_(std::move(onTogglePin))
    , onMove_(std::move(onMove))
    , onDelete_(std::move(onDelete)) {}

std::vector<LibrarySwipeActions::Action> LibrarySwipeActions::actions(Edge edge) const {
    if (edge == Edge::leading) {
        return {{pinned_ ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
                 pinned_ ? "pin.slash.fill" : "pin.fill", false, OrluneColors::accent,
                 onTogglePin_}};
    }
    return {{QStringLiteral("Delete"), "trash.fill", true, OrluneColors::danger, onDelete_},
            {QStringLiteral("Move to folder\u2026"), "folder.fill", false, OrluneColors::info,
             onMove_}};
}

void LibrarySwipeActions::fullSwipe(Edge edge) const {
    const std::vector<Action> list = actions(edge);
    if (!list.empty() && list.front().run) {
        list.front().run();
    }
}

SwipeActionStrip::SwipeActionStrip(const LibrarySwipeActions& actions,
                                   LibrarySwipeActions::Edge edge, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // Room for a tile's focus ring, which the strip draws.
    const int ring = static_cast<int>(FocusRing::kOffset);
    row->setContentsMargins(ring, ring, ring, ring);
    row->setSpacing(0);
    std::vector<LibrarySwipeActions::Action> list = actions.actions(edge);
    if (edge == LibrarySwipeActions::Edge::trailing) {
        // From the trailing edge inwards: the first action sits at the right.
        std::reverse(list.begin(), list.end());
    }
    for (auto& action : list) {
        auto* tile = new ActionTile(std::move(action), this);
        row->addWidget(tile);
        tiles_.push_back(tile);
    }
}

} // namespace orlune
