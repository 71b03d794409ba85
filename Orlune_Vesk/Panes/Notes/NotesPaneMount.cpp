#include "Orlune_Vesk/Panes/Notes/NotesPaneMount.hpp"

#include "Orlune_Vesk/App/DesktopAppModel.hpp"
#include "Orlune_Vesk/Panes/Notes/NoteDictationControllers.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesPaneView.hpp"
#include "Orlune_Vesk/Panes/PaneContext.hpp"

namespace orlune {

QWidget* makeNotesPane(const PaneContext& context, QWidget* parent) {
    const std::shared_ptr<DesktopAppModel> model = context.model;
    Executor* executor = context.executor != nullptr ? context.executor : &Executor::main();
    const std::weak_ptr<DesktopAppModel> weak = model;
    return new NotesPaneView(
        NotesPaneView::Inputs{.notes = model->notes(),
                              .folders = model->workspace()->folders(),
                              .makeDictationController =
                                  [weak, executor]() -> std::shared_ptr<QuickDictationController> {
                                  const auto owner = weak.lock();
                                  return owner ? NoteDictationControllers::make(owner, *executor)
                                               : nullptr;
                              },
                              .audioStore = model->audioStore(),
                              .makeTransformer = context.makeTransformer},
        parent);
}

} // namespace orlune
