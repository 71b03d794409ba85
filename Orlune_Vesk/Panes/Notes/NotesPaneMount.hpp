#pragma once

class QWidget;

namespace orlune {

struct PaneContext;

// The notes pane over what the main window hands a pane: the workspace's notes and folders
// models, a new dictation controller for each dictation into a note, the recordings folder and
// the window's reshape engines.
QWidget* makeNotesPane(const PaneContext& context, QWidget* parent);

} // namespace orlune
