#include "OrluneUI/Kit/PersistenceDegradedBanner.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orlune {

PersistenceDegradedBanner::PersistenceDegradedBanner(QWidget* parent)
    : KitCard({OrluneColors::surface, 1, OrluneColors::danger, 0.35, 1, 16}, parent) {
    KitAccessibility::setRole(this, QAccessible::StaticText);
    KitAccessibility::setCombined(this, true);
    KitAccessibility::setLabel(this,
                               QStringLiteral("Saving is unavailable. New dictations and "
                                              "notes won't be kept after you close the app."));
    KitAccessibility::setIdentifier(this, QStringLiteral("home.persistenceDegraded"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new SymbolView("exclamationmark.triangle.fill", OrluneIconSize::sm,
                                  OrluneIconWeight::standard, OrluneColors::danger, this),
                   0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(new KitLabel(QStringLiteral("Saving is unavailable"),
                                   OrluneFonts::sans(14, QFont::Bold, TextStyle::subheadline),
                                   OrluneColors::textPrimary, this));
    column->addWidget(new KitLabel(
        QStringLiteral("We couldn't open storage, so new dictations and notes won't be kept "
                       "after you close the app. Copy anything important."),
        OrluneFonts::sans(12, QFont::Medium, TextStyle::footnote), OrluneColors::textSecondary,
        this));
    row->addLayout(column, 1);
}

} // namespace orlune
