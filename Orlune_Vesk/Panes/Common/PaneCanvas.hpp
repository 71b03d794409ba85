#pragma once

#include <QWidget>

namespace orlune {

// A plain container painted in the kit's background colour, following the environment's
// appearance: the canvas of panes, the sidebar and the pane header. GUI thread.
class PaneCanvas : public QWidget {
    Q_OBJECT

public:
    explicit PaneCanvas(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

} // namespace orlune
