#pragma once

#include "Orlune_Vesk/MainWindow/Pane.hpp"
#include "Orlune_Vesk/Panes/Common/PaneCanvas.hpp"

namespace orlune {

// What the detail column shows for a pane that has no view in this build: the pane's symbol
// and title over a line saying it is not available, never a blank or a crash.
class UnmountedPane final : public PaneCanvas {
    Q_OBJECT

public:
    static constexpr const char* kMessage = "This pane is not available in this version yet.";

    explicit UnmountedPane(Pane pane, QWidget* parent = nullptr);
};

} // namespace orlune
