#pragma once

#include "Orlune_Vesk/Panes/Common/PaneCanvas.hpp"

#include <QString>
#include <functional>

class QShortcut;

namespace orlune {

class KitLabel;
class OrluneButton;

// The top bar of the library and personalization panes: the app mark, the pane's title
// (verbatim) and one primary action button with the microphone symbol, pushed to the trailing
// edge. Ctrl+N runs the action exactly as a click does, while the header's window is active
// (only the pane on screen has a header). With the launch fixture's primary-action focus the
// button draws its focus ring without having the focus. Padded 22 left and right, 16 above
// and below, on the kit's background. Identifiers "header.title" and "header.action".
class ContentHeader final : public PaneCanvas {
    Q_OBJECT

public:
    ContentHeader(QString title, QString actionTitle, std::function<void()> action,
                  QWidget* parent = nullptr);

    KitLabel* titleLabel() const { return title_; }
    OrluneButton* actionButton() const { return button_; }
    QShortcut* newShortcut() const { return shortcut_; }

private:
    KitLabel* title_;
    OrluneButton* button_;
    QShortcut* shortcut_;
};

} // namespace orlune
