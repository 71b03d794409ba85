#pragma once

#include "Core/Records/CleanupStageInfo.hpp"

#include <QRectF>
#include <QString>
#include <QWidget>

namespace orlune {

// One cleanup stage in the list of how a transcript is cleaned up: its number on a disc, its
// title and one-line explanation (both wrapped, never cut), and whether it runs ("Runs" or "Off");
// a stage that does not run is drawn faded as a whole. Read as one element: "Step <n>", the
// title and the explanation, with the state word as its value. GUI thread.
class CleanupStageRow final : public QWidget {
    Q_OBJECT

public:
    CleanupStageRow(int index, CleanupStageInfo stage, QWidget* parent = nullptr);

    int index() const { return index_; }
    const CleanupStageInfo& stage() const { return stage_; }
    // "Runs" or "Off".
    QString stateWord() const;
    // 1 when the stage runs, 0.55 when it does not.
    double opacity() const { return stage_.active ? 1.0 : 0.55; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr double kBadge = 26;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Geometry {
        QRectF badge;
        QRectF title;
        QRectF detail;
        QRectF state;
        double height = 0;
    };
    Geometry layOut(double width) const;

    int index_;
    CleanupStageInfo stage_;
};

} // namespace orlune
