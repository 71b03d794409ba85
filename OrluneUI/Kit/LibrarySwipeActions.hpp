#pragma once

#include "OrluneUI/Kit/KitColor.hpp"

#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace orlune {

// The fixed actions of a library row: pin or unpin from the leading edge, delete or move to a
// folder from the trailing edge. A full swipe runs the edge's first action. The owner decides
// what each does; nothing asks for confirmation.
class LibrarySwipeActions {
public:
    enum class Edge {
        leading,
        trailing,
    };
    struct Action {
        QString title;
        std::string systemImage;
        bool isDestructive = false;
        KitColor tint;
        std::function<void()> run;
    };

    LibrarySwipeActions(bool pinned, std::function<void()> onTogglePin,
                        std::function<void()> onMove, std::function<void()> onDelete);

    // The actions of one edge, from the edge inwards.
    std::vector<Action> actions(Edge edge) const;
    // A full swipe: runs the edge's first action.
    void fullSwipe(Edge edge) const;

private:
    bool pinned_;
    std::function<void()> onTogglePin_;
    std::function<void()> onMove_;
    std::function<void()> onDelete_;
};

// The revealed actions of one edge as a strip of tinted tiles (what a row shows under the
// swipe); clicking a tile runs its action.
class SwipeActionStrip final : public QWidget {
    Q_OBJECT

public:
    SwipeActionStrip(const LibrarySwipeActions& actions, LibrarySwipeActions::Edge edge,
                     QWidget* parent = nullptr);
    std::vector<QWidget*> tiles() const { return tiles_; }

private:
    std::vector<QWidget*> tiles_;
};

} // namespace orlune
