#include "Orlune_Vesk/Panes/History/HistoryPaneMount.hpp"

#include "Orlune_Vesk/App/DesktopAppModel.hpp"
#include "Orlune_Vesk/Panes/History/Detail/DictationDetailSheet.hpp"
#include "Orlune_Vesk/Panes/History/Detail/ReTranscribeSheet.hpp"
#include "Orlune_Vesk/Panes/History/HistoryListView.hpp"
#include "Orlune_Vesk/Panes/History/KeptUploadsSection.hpp"
#include "Orlune_Vesk/Panes/PaneContext.hpp"

#include <QDialog>

namespace orlune {

QWidget* makeHistoryPane(const PaneContext& context, QWidget* parent) {
    const std::shared_ptr<DesktopAppModel> model = context.model;
    const std::shared_ptr<OrluneWorkspace>& workspace = model->workspace();
    const std::weak_ptr<DesktopAppModel> weak = model;
    HistoryListView::Inputs inputs{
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
        .observeLayout =
            [weak](std::function<void()> changed) {
                const auto m = weak.lock();
                return m ? m->settings().observe(SettingsViewModel::Property::libraryLayout,
                                                 std::move(changed))
                         : Subscription();
            },
        .cardData =
            [weak](const Dictation& d) {
                const auto m = weak.lock();
                return m ? m->cardData(d) : LibraryCardData{};
            },
        .onNew = context.newDictation,
        // The dictation's detail and re-transcription: window-modal sheets of the pane,
        // deleted once closed and with the pane (a switch of pane closes them).
        .onOpenDetail =
            [model, audioURL = context.audioURL,
             makeTransformer = context.makeTransformer](const Dictation& d, QWidget* pane) {
                DictationDetailSheet::Inputs detail = DictationDetailSheet::inputsFrom(model, d);
                if (audioURL) {
                    detail.audioURL = audioURL;
                }
                if (makeTransformer) {
                    detail.makeTransformer = makeTransformer;
                }
                auto* sheet = new DictationDetailSheet(std::move(detail), pane);
                QObject::connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
                sheet->open();
            },
        .onReTranscribe =
            [model](const Dictation& d, QWidget* pane) {
                auto* sheet = new ReTranscribeSheet(model, d, pane);
                QObject::connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
                sheet->open();
            },
        .persistenceDegraded = workspace->persistenceDegraded(),
        .shortcut = model->settings().globalHotkey().registration().kind() ==
                            HotkeyRegistrationStatus::Kind::registered
                        ? std::optional(model->settings().globalHotkey().shortcut().displayText())
                        : std::nullopt,
        .makeKeptUploads =
            [model, controller = context.controller, executor = context.executor](QWidget* pane) {
                return new KeptUploadsSection(
                    model, controller, executor != nullptr ? *executor : Executor::main(), pane);
            },
        .executor = context.executor,
    };
    return new HistoryListView(std::move(inputs), parent);
}

} // namespace orlune
