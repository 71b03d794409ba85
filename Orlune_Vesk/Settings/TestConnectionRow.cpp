/*
 * Lays out the row once and then draws it wholly from the last Inputs it was given. The
 * constructor ends in update(), the same path a caller takes later, so first and later states are
 * drawn by the same code. A click only calls the stored onTest; the row changes its look when the
 * caller passes new Inputs.
 */
#include "Orlune_Vesk/Settings/TestConnectionRow.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orlune {

TestConnectionRow::TestConnectionRow(Inputs inputs, QWidget* parent)
    : SettingsRowChrome(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(new SettingsRowLabel(QStringLiteral("Test connection"), std::nullopt, this), 1,
                   Qt::AlignVCenter);
    button_ = new SettingsPushButton(QStringLiteral("Test"), false, nullptr, this);
    // Reads inputs_ at click time, so an action replaced by update() takes effect without being
    // set on the button again. The check matters because calling an empty std::function throws.
    button_->setAction([this] {
        if (inputs_.onTest) {
            inputs_.onTest();
        }
    });
    top->addWidget(button_, 0, Qt::AlignVCenter | Qt::AlignRight);
    column->addLayout(top);
    caption_ = new KitLabel(QStringLiteral("Sends a short sample. Provider API charges may apply."),
                            OrluneFonts::sans(12, QFont::Normal, TextStyle::body),
                            OrluneColors::textSecondary, this);
    column->addWidget(caption_);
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
    // Comes after all widgets exist, since update() writes to the button and the outcome line.
    update(std::move(inputs));
}

// Replaces the inputs as a whole and merges nothing: Inputs without a result hide an outcome shown
// before, and Inputs without onTest leave the button with no action.
void TestConnectionRow::update(Inputs inputs) {
    inputs_ = std::move(inputs);
    button_->setBusy(inputs_.isTesting);
    button_->setEnabled(!inputs_.isTesting);
    KitAccessibility::setLabel(button_, inputs_.isTesting ? QStringLiteral("Testing")
                                                          : QStringLiteral("Test"));
    // A result passed along with isTesting = true stays hidden, so an earlier outcome is not shown
    // beside a running test.
    const bool shows = inputs_.result.has_value() && !inputs_.isTesting;
    outcomeLine_->setVisible(shows);
    // Past this point the result is known to hold a value, which the accesses below rely on. The
    // hidden line keeps its old text and colour until the next outcome overwrites them.
    if (!shows) {
        return;
    }
    const bool success = inputs_.result->isSuccess();
    const KitColor color = success ? OrluneColors::accent : OrluneColors::danger;
    outcomeSymbol_->setSymbol(success ? "checkmark.circle.fill" : "exclamationmark.triangle.fill");
    outcomeSymbol_->setColor(color);
    outcome_->setColor(color);
    outcome_->setText(success ? QStringLiteral("Connected")
                              : QString::fromStdString(inputs_.result->message()));
}

} // namespace orlune
