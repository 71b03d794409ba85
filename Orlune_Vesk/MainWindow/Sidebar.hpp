#pragma once

#include "Orlune_Vesk/MainWindow/Pane.hpp"
#include "Orlune_Vesk/Panes/Common/PaneCanvas.hpp"

#include <QListView>

namespace orlune {

class KitLabel;
class SidebarModel;

// The list of the sidebar: a choice by click, arrow keys (headers are skipped), Home and End;
// the selection is never left empty.
class SidebarList final : public QListView {
    Q_OBJECT

public:
    explicit SidebarList(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
};

// The window's sidebar: "Orlune", the panes in their three sections, and the speech footer
// ("On-device speech" with an accent dot, else "Demo engine" with a tertiary one). Between 200
// and 280 wide, 248 at first. Choosing a row reports paneChosen(); the window decides and sets
// the shown pane back with setPane(). Identifiers "sidebar", "sidebar.list", "sidebar.footer".
// GUI thread.
class Sidebar final : public PaneCanvas {
    Q_OBJECT

public:
    explicit Sidebar(QWidget* parent = nullptr);

    // Selects the row of `pane` without reporting it.
    void setPane(Pane pane);
    // The footer names the engine that serves takes, or says none runs here (the demo engine).
    void setOnDeviceSpeech(bool onDevice, const QString& engine = QString());

    QListView* list() const { return list_; }
    SidebarModel* model() const { return model_; }
    KitLabel* footerText() const { return footer_; }
    bool showsOnDeviceSpeech() const { return onDevice_; }

    QSize sizeHint() const override { return {248, 560}; }

Q_SIGNALS:
    void paneChosen(Pane pane);

private:
    SidebarModel* model_;
    SidebarList* list_;
    QWidget* dot_;
    KitLabel* footer_;
    Pane pane_ = Pane::history;
    bool onDevice_ = true;
    bool setting_ = false;
};

} // namespace orlune
