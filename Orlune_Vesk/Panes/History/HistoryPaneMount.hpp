#pragma once

class QWidget;

namespace orlune {

struct PaneContext;

// The History pane over the window's workspace: its history and folders models, the stored
// library layout, the root model's cards, the window's new-dictation action and the storage
// state.
QWidget* makeHistoryPane(const PaneContext& context, QWidget* parent);

} // namespace orlune
