#pragma once

#include "OrluneUI/Kit/KitButton.hpp"

#include <optional>
#include <string>

namespace orlune {

enum class OrluneIconButtonTone {
    surface,
    hero,
    destructive,
};

// The kit's capsule icon button: a symbol, optionally followed by a short title, on a pill
// fill in one of three tones; at least 44 by 44 (an icon-only button is a circle). `label` is
// what assistive technology reads; it is never drawn.
class OrluneIconButton final : public KitButton {
    Q_OBJECT

public:
    struct Colors {
        KitColor foreground;
        KitColor fill;
        double fillOpacity = 1;
        // Drawn at 35 % while selected.
        KitColor border;
        bool operator==(const Colors&) const = default;
    };
    static Colors colors(OrluneIconButtonTone tone, bool isSelected);

    OrluneIconButton(std::string systemImage, QString label, std::optional<QString> title,
                     OrluneIconButtonTone tone, bool isLoading, bool isSelected,
                     std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;

private:
    std::string systemImage_;
    std::optional<QString> title_;
    OrluneIconButtonTone tone_;
    bool selected_;
};

} // namespace orlune
