#pragma once

#include "OrluneUI/Kit/KitColor.hpp"

#include <QWidget>
#include <optional>

namespace orlune {

// A container drawn as a filled rounded shape with an optional border inside it; its children
// are laid out by the layout the owner installs. GUI thread.
class KitCard : public QWidget {
    Q_OBJECT

public:
    struct Style {
        KitColor fill;
        double fillOpacity = 1;
        std::optional<KitColor> border;
        double borderOpacity = 1;
        double borderWidth = 1;
        // Clamped to a capsule (OrluneRadius::pill).
        double radius = 16;
    };

    explicit KitCard(Style style, QWidget* parent = nullptr);
    const Style& style() const { return style_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_;
};

} // namespace orlune
