#include "Orlune_Vesk/Panes/History/HistoryPaneMount.hpp"

#include "Orlune_Vesk/App/DesktopAppModel.hpp"
#include "Orlune_Vesk/MainWindow/PaneContext.hpp"
#include "Orlune_Vesk/Panes/History/HistoryPane.hpp"

namespace orlune {

QWidget* makeHistoryPane(const PaneContext& context, QWidget* parent) {
    const std::shared_ptr<DesktopAppModel> model = context.model;
    const std::shared_ptr<OrluneWorkspace>& workspace = model->workspace();
    const std::weak_ptr<DesktopAppModel> weak = model;
    HistoryPane::Inputs inputs{
        .history = workspace->history(),
        .folders = workspace->folders(),
        .layout = {[weak] {
                       const auto m = weak.lock();
                       return m ? m->settings().libraryLayout() : LibraryLayout::list;
                   },
                   [weak](const LibraryLayout& layout) {
                       if (const auto m = weak.lock()) {
                           m->settings().setLibraryLayout(layout);
                       }
                   }},
        .cardData =
            [weak](const Dictation& d) {
                const auto m = weak.lock();
                return m ? m->cardData(d) : LibraryCardData{};
            },
        .onNew = context.newDictation,
        // The dictation's detail and re-transcription sheets (window-modal over the pane's
        // window) are opened here: one line each once they exist.
        .onOpenDetail = {},
        .onReTranscribe = {},
        .persistenceDegraded = workspace->persistenceDegraded(),
        .executor = context.executor,
    };
    return new HistoryPane(std::move(inputs), parent);
}

} // namespace orlune
