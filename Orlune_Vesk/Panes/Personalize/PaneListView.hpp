#pragma once

#include <QListView>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace orlune {

// The list of a personalization pane: rows painted by the pane's delegate, scrolled by pixels,
// on the pane's canvas. What a row's painted buttons do is also reachable from the keyboard:
// each action has keys that run it on the current row, and the context menu (also from the
// menu key or Shift+F10) lists them all. GUI thread.
class PaneListView final : public QListView {
    Q_OBJECT

public:
    struct Action {
        QString title;
        // A symbol of the kit's table for the menu entry; empty for none.
        std::string symbol;
        std::vector<int> keys;
        std::function<void(const QModelIndex&)> run;
    };

    explicit PaneListView(QWidget* parent = nullptr);

    // Room between the list's edges and its rows.
    void setContentMargins(const QMargins& margins) { setViewportMargins(margins); }
    void setActions(std::vector<Action> actions) { actions_ = std::move(actions); }
    const std::vector<Action>& actions() const { return actions_; }
    // Runs the action of `title` on `index`; false when there is none.
    bool run(const QString& title, const QModelIndex& index) const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::vector<Action> actions_;
};

} // namespace orlune
