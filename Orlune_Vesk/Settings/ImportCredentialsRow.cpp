#include "Orlune_Vesk/Settings/ImportCredentialsRow.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"
#include "Orlune_Vesk/Settings/SettingsText.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orlune {

ImportCredentialsRow::ImportCredentialsRow(std::optional<Result> result,
                                           std::function<void()> onPick, QWidget* parent)
    : SettingsRowChrome(parent)
    , onPick_(std::move(onPick)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    auto* label =
        new SettingsRowLabel(QString::fromUtf8(kTitle), QString::fromUtf8(kSubtitle), this);
    top->addWidget(label, 1, Qt::AlignVCenter);
    button_ = new SettingsPushButton(QString::fromUtf8(kButtonTitle), false, nullptr, this);
    button_->setAction([this] {
        if (onPick_) {
            onPick_();
        }
    });
    KitAccessibility::setLabel(button_, QStringLiteral("Choose a credentials file to import"));
    top->addWidget(button_, 0, Qt::AlignVCenter | Qt::AlignRight);
    column->addLayout(top);

    outcomeLine_ = new QWidget(this);
    auto* line = new QHBoxLayout(outcomeLine_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    outcomeSymbol_ = new SymbolView("checkmark.circle.fill", 12, QFont::DemiBold,
                                    OrluneColors::accent, outcomeLine_);
    line->addWidget(outcomeSymbol_, 0, Qt::AlignTop);
    outcome_ = new KitLabel(QString(), OrluneFonts::sans(12, QFont::DemiBold, TextStyle::body),
                            OrluneColors::accent, outcomeLine_);
    line->addWidget(outcome_, 1);
    column->addWidget(outcomeLine_);
    update(std::move(result));
}

QString ImportCredentialsRow::outcomeText(const Result& result) {
    switch (result.kind()) {
    case Result::Kind::imported: {
        QString text = QStringLiteral("Imported from ") + settingsText(result.fileName());
        if (result.switchedPolishingOnline()) {
            text += QStringLiteral(". ") + QString::fromUtf8(kSwitchedOnlineText);
        }
        return text;
    }
    case Result::Kind::notFound:
        return QString::fromUtf8(kNotFoundText);
    case Result::Kind::credentialNotSaved:
        return QString::fromUtf8(kNotSavedText);
    case Result::Kind::refused:
        return QStringLiteral("Nothing was imported: line %1 of %2 %3.")
            .arg(result.line())
            .arg(settingsText(result.fileName()), QString::fromStdString(result.problem()));
    }
    return {};
}

void ImportCredentialsRow::update(std::optional<Result> result) {
    outcomeLine_->setVisible(result.has_value());
    if (!result) {
        return;
    }
    const bool imported = result->kind() == Result::Kind::imported;
    const KitColor color = imported ? OrluneColors::accent : OrluneColors::danger;
    outcomeSymbol_->setSymbol(imported ? "checkmark.circle.fill" : "exclamationmark.triangle.fill");
    outcomeSymbol_->setColor(color);
    outcome_->setColor(color);
    outcome_->setText(outcomeText(*result));
}

} // namespace orlune
