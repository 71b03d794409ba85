#pragma once

#include "OrluneUI/Kit/KitColor.hpp"
#include "Orlune_Vesk/Tray/MenuBarPanelContent.hpp"

#include <QWidget>

namespace orlune {

// The tray panel's status: an 8-point dot and the status in the small caption, padded 8 by 4
// on the muted surface in a capsule. Read as static text whose label is the status. GUI
// thread.
class MenuBarStatusPill final : public QWidget {
    Q_OBJECT

public:
    explicit MenuBarStatusPill(QWidget* parent = nullptr);

    void setPill(const MenuBarPanelContent::StatusPill& pill);
    const MenuBarPanelContent::StatusPill& pill() const { return pill_; }

    static KitColor color(MenuBarPanelContent::Tint tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MenuBarPanelContent::StatusPill pill_;
};

} // namespace orlune
