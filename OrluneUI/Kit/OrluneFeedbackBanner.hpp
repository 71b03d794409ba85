#pragma once

#include "OrluneUI/Kit/KitCard.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace orlune {

class OrluneButton;

enum class OrluneFeedbackTone {
    info,
    success,
    warning,
    error,
};

inline constexpr std::array<OrluneFeedbackTone, 4> kAllFeedbackTones{
    OrluneFeedbackTone::info, OrluneFeedbackTone::success, OrluneFeedbackTone::warning,
    OrluneFeedbackTone::error};

std::string_view symbolName(OrluneFeedbackTone tone);
KitColor tint(OrluneFeedbackTone tone);

// Where the banner's action goes: below the texts, or at the trailing edge level with the title.
enum class OrluneFeedbackActionLayout {
    stacked,
    inline_,
};

// The kit's inline notice: a card tinted by its tone with a glyph, a title, a message wrapped
// in full, and at most one secondary button (present only when both its title and its action
// are given). No state, no close control: the screen decides when it shows.
class OrluneFeedbackBanner final : public KitCard {
    Q_OBJECT

public:
    OrluneFeedbackBanner(OrluneFeedbackTone tone, QString title, QString message,
                         std::optional<QString> actionTitle,
                         OrluneFeedbackActionLayout actionLayout, std::function<void()> action,
                         QWidget* parent = nullptr);

    OrluneButton* button() const { return button_; }
    // The element that combines the title and the message.
    QWidget* textBlock() const { return texts_; }

private:
    OrluneButton* button_ = nullptr;
    QWidget* texts_ = nullptr;
};

} // namespace orlune
