#pragma once

#include "OrluneUI/Kit/KitButton.hpp"

#include <string>

namespace orlune {

// Where a screen puts its creation action.
enum class CreationActionPlacement {
    inline_,
    floating,
};

constexpr bool isInline(CreationActionPlacement p) {
    return p == CreationActionPlacement::inline_;
}
constexpr bool isFloating(CreationActionPlacement p) {
    return p == CreationActionPlacement::floating;
}

// A round, elevated icon button, exactly 62 points across, in the caller's colours, with the
// floating shadow and a round focus ring.
class FloatingActionButton final : public KitButton {
    Q_OBJECT

public:
    FloatingActionButton(std::string systemImage, KitColor background, KitColor foreground,
                         QString accessibilityLabel, std::function<void()> action,
                         QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;

private:
    std::string systemImage_;
    KitColor background_;
    KitColor foreground_;
};

} // namespace orlune
