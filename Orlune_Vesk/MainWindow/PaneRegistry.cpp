#include "Orlune_Vesk/MainWindow/PaneRegistry.hpp"

#include "Orlune_Vesk/App/DesktopAppModel.hpp"

#include <QWidget>

// The panes' own headers, one a pane.
#include "Orlune_Vesk/Panes/Dictionary/DictionaryPaneView.hpp"
#include "Orlune_Vesk/Panes/History/HistoryPaneMount.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesPaneMount.hpp"
#include "Orlune_Vesk/Panes/Snippets/SnippetsListView.hpp"
#include "Orlune_Vesk/Panes/Styles/StylePaneView.hpp"
#include "Orlune_Vesk/Settings/SettingsPaneMount.hpp"

namespace orlune {

PaneRegistry PaneRegistry::standard() {
    PaneRegistry registry;
    // One line a pane: registry.mount(Pane::x, [](const PaneContext& c, QWidget* p) { ... });
    registry.mount(Pane::history, makeHistoryPane);
    registry.mount(Pane::settings, makeSettingsPane);
    registry.mount(Pane::dictionary, [](const PaneContext& c, QWidget* p) {
        return new DictionaryPaneView(c.model->dictionary(), p);
    });
    registry.mount(Pane::snippets, [](const PaneContext& c, QWidget* p) {
        return new SnippetsListView(c.model->snippets(), p);
    });
    registry.mount(Pane::style, [](const PaneContext& c, QWidget* p) {
        return new StylePaneView(c.model->style(), p);
    });
    registry.mount(Pane::notes, makeNotesPane);
    return registry;
}

void PaneRegistry::mount(Pane pane, Factory factory) {
    factories_[pane] = std::move(factory);
}

bool PaneRegistry::isMounted(Pane pane) const {
    const auto found = factories_.find(pane);
    return found != factories_.end() && found->second;
}

QWidget* PaneRegistry::make(Pane pane, const PaneContext& context, QWidget* parent) const {
    const auto found = factories_.find(pane);
    if (found == factories_.end() || !found->second) {
        return nullptr;
    }
    return found->second(context, parent);
}

} // namespace orlune
