#pragma once

#include "Orlune_Vesk/MainWindow/Pane.hpp"
#include "Orlune_Vesk/Panes/PaneContext.hpp"

#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace orlune {

// The table of the panes the main window can show, each with the factory that builds its view.
// A pane without a factory is not mounted yet: the window shows its empty state in its place.
// A value; the window keeps its own copy.
class PaneRegistry {
public:
    // Builds a pane's view for the window's detail column, as a child of `parent`. Called each
    // time the pane is selected: switching panes discards the previous pane's view.
    using Factory = std::function<QWidget*(const PaneContext& context, QWidget* parent)>;

    // Every pane of the application that has a view (PaneRegistry.cpp holds the table).
    static PaneRegistry standard();

    // Mounts (or replaces) the factory of `pane`.
    void mount(Pane pane, Factory factory);
    bool isMounted(Pane pane) const;
    // The pane's view, or null when it is not mounted.
    QWidget* make(Pane pane, const PaneContext& context, QWidget* parent) const;

private:
    std::map<Pane, Factory> factories_;
};

} // namespace orlune
