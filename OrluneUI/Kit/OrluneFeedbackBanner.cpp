#include "OrluneUI/Kit/OrluneFeedbackBanner.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orlune {

std::string_view symbolName(OrluneFeedbackTone tone) {
    switch (tone) {
    case OrluneFeedbackTone::info:
        return "info.circle.fill";
    case OrluneFeedbackTone::success:
        return "checkmark.circle.fill";
    case OrluneFeedbackTone::warning:
        return "exclamationmark.triangle.fill";
    case OrluneFeedbackTone::error:
        return "xmark.octagon.fill";
    }
    return "info.circle.fill";
}

KitColor tint(OrluneFeedbackTone tone) {
    switch (tone) {
    case OrluneFeedbackTone::info:
        return OrluneColors::info;
    case OrluneFeedbackTone::success:
        return OrluneColors::accent;
    case OrluneFeedbackTone::warning:
        return OrluneColors::warning;
    case OrluneFeedbackTone::error:
        return OrluneColors::danger;
    }
    return OrluneColors::info;
}

OrluneFeedbackBanner::OrluneFeedbackBanner(OrluneFeedbackTone tone, QString title, QString message,
                                           std::optional<QString> actionTitle,
                                           OrluneFeedbackActionLayout actionLayout,
                                           std::function<void()> action, QWidget* parent)
    : KitCard({tint(tone), 0.08, tint(tone), 0.25, 1, 16}, parent) {
    KitAccessibility::setRole(this, QAccessible::Grouping);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    // No alignment of the row itself: an aligned layout is held to its maximum size, which
    // knows nothing of wrapped text, and a message of several lines would be cut.

    auto* glyph = new SymbolView(std::string(symbolName(tone)), OrluneIconSize::md,
                                 OrluneIconWeight::standard, tint(tone), this);
    glyph->setFrameWidth(22);
    row->addWidget(glyph, 0, Qt::AlignTop);

    texts_ = new QWidget(this);
    KitAccessibility::setRole(texts_, QAccessible::StaticText);
    KitAccessibility::setLabel(texts_, title + QStringLiteral(", ") + message);
    KitAccessibility::setCombined(texts_, true);
    auto* column = new QVBoxLayout(texts_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new KitLabel(std::move(title), OrluneFonts::headlineSemibold(),
                                   OrluneColors::textPrimary, texts_));
    column->addWidget(new KitLabel(std::move(message), OrluneFonts::subheadline(),
                                   OrluneColors::textSecondary, texts_));

    if (actionTitle && action) {
        button_ = new OrluneButton(*actionTitle, std::nullopt, OrluneButtonKind::secondary, false,
                                   false, std::move(action), this);
    }
    if (actionLayout == OrluneFeedbackActionLayout::stacked) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(8);
        stack->addWidget(texts_);
        if (button_ != nullptr) {
            stack->addWidget(button_, 0, Qt::AlignLeft);
        }
        row->addLayout(stack, 1);
    } else {
        row->addWidget(texts_, 1, Qt::AlignTop);
        if (button_ != nullptr) {
            row->addSpacing(12);
            row->addWidget(button_, 0, Qt::AlignTop);
        }
    }
}

} // namespace orlune
