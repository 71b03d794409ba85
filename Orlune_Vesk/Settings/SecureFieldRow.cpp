#include "Orlune_Vesk/Settings/SecureFieldRow.hpp"

#include "Core/Async/Handle.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "Orlune_Vesk/Settings/SecureKeyField.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orlune {

SecureFieldRow::SecureFieldRow(Inputs inputs, QWidget* parent)
    : SettingsRowChrome(parent)
    , inputs_(std::move(inputs)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(new SettingsRowLabel(inputs_.title, inputs_.subtitle, this));
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    field_ = new SecureKeyField(this);
    new FocusRing(field_, OrluneRadius::sm);
    field_->setFont(OrluneFonts::sans(13, QFont::Normal, TextStyle::body));
    line->addWidget(field_, 1);
    save_ = new SettingsPushButton(
        QStringLiteral("Save"), false, [this] { pressSave(); }, this);
    line->addWidget(save_);
    clear_ = new SettingsPushButton(
        QStringLiteral("Clear"), true, [this] { pressClear(); }, this);
    line->addWidget(clear_);
    column->addLayout(line);
    saving_ = new KitLabel(QStringLiteral("Saving the key to the keyring\u2026"),
                           OrluneFonts::sans(13, QFont::Normal, TextStyle::body),
                           OrluneColors::textSecondary, this);
    column->addWidget(saving_);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        refresh();
        if (inputs_.onInputChange) {
            inputs_.onInputChange(!text.isEmpty());
        }
    });
    refresh();
}

void SecureFieldRow::update(Inputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

void SecureFieldRow::refresh() {
    field_->setAccessibleName(inputs_.title);
    // A page can hold several key rows: each button says whose key it saves or clears.
    KitAccessibility::setLabel(save_, QStringLiteral("Save ") + inputs_.title);
    KitAccessibility::setLabel(clear_, QStringLiteral("Clear ") + inputs_.title);
    field_->setPlaceholderText(inputs_.isConfigured ? QString::fromUtf8(kConfiguredPlaceholder)
                                                    : QString::fromUtf8(kEmptyPlaceholder));
    const bool blank = text::trimmed(field_->text().toStdString()).empty();
    save_->setEnabled(!inputs_.isSaving && inputs_.canSave && !blank);
    clear_->setVisible(inputs_.isConfigured);
    clear_->setEnabled(!inputs_.isSaving);
    saving_->setVisible(inputs_.isSaving);
    save_->setBusy(inputs_.isSaving);
}

void SecureFieldRow::pressSave() {
    if (!inputs_.onSave) {
        return;
    }
    Executor* executor = KitEnvironment::executor(this);
    if (executor == nullptr) {
        return;
    }
    spawn(*executor,
          runSave(QPointer<SecureFieldRow>(this), inputs_.onSave, field_->text().toStdString()));
}

void SecureFieldRow::pressClear() {
    Executor* executor = KitEnvironment::executor(this);
    if (!inputs_.onClear || executor == nullptr) {
        return;
    }
    spawn(*executor, runClear(inputs_.onClear));
}

Task<void> SecureFieldRow::runSave(QPointer<SecureFieldRow> row,
                                   std::function<Task<bool>(std::string)> onSave,
                                   std::string text) {
    const bool saved = co_await onSave(text);
    if (!saved || !row) {
        co_return;
    }
    // Only what was submitted is emptied; newer typing stays.
    if (row->field_->text().toStdString() == text) {
        row->field_->clear();
    }
}

Task<void> SecureFieldRow::runClear(std::function<Task<bool>()> onClear) {
    [[maybe_unused]] const bool cleared = co_await onClear();
}

void SecureFieldRow::hideEvent(QHideEvent* event) {
    if (inputs_.onInputChange) {
        inputs_.onInputChange(false);
    }
    SettingsRowChrome::hideEvent(event);
}

} // namespace orlune
