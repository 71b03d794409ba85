#pragma once

class QWidget;

namespace orlune {

struct PaneContext;

// The settings pane over the window's root model and permission monitor (the pane of
// Pane::settings).
QWidget* makeSettingsPane(const PaneContext& context, QWidget* parent);

} // namespace orlune
