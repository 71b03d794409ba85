#pragma once

#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/OrluneBadge.hpp"

#include <optional>
#include <string>

namespace orlune {

// One folder filter: a badge made clickable (pale green when selected), with a round focus
// ring and a hit area of at least 44 by 44. Activating the selected chip does nothing. Its bar
// reads the chips as one radio group.
class FolderChip final : public KitButton {
    Q_OBJECT

public:
    FolderChip(QString title, bool isSelected, std::optional<std::string> systemImage,
               std::function<void()> onTap, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    OrluneBadge::Content badge() const;

    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;

private:
    QString title_;
    bool selected_;
    std::optional<std::string> systemImage_;
};

} // namespace orlune
