#include "Orlune_Vesk/Panes/Personalize/PaneSheet.hpp"

#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace orlune {

PaneSheet::PaneSheet(Frame frame, QWidget* parent)
    : QDialog(parent) {
    setObjectName(frame.identifier);
    setWindowTitle(frame.title);
    setAccessibleName(frame.title);
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(frame.minimumWidth);
    setMaximumWidth(frame.maximumWidth);
    resize(frame.idealWidth, sizeHint().height());

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(16);
    auto* title = new KitLabel(frame.title, OrluneFonts::serif(20, QFont::Medium, TextStyle::body),
                               OrluneColors::textPrimary, this);
    stack->addWidget(title);
    fields_ = new QVBoxLayout;
    fields_->setContentsMargins(0, 0, 0, 0);
    fields_->setSpacing(16);
    stack->addLayout(fields_);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    leading_ = new QHBoxLayout;
    leading_->setContentsMargins(0, 0, 0, 0);
    row->addLayout(leading_);
    row->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(frame.identifier + QStringLiteral(".cancel"));
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    cancel_->setAutoDefault(false);
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setObjectName(frame.identifier + QStringLiteral(".save"));
    save_->setAccessibleName(QStringLiteral("Save"));
    save_->setDefault(true);
    new FocusRing(cancel_, OrluneRadius::sm);
    new FocusRing(save_, OrluneRadius::sm);
    row->addWidget(cancel_);
    row->addWidget(save_);
    stack->addLayout(row);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] {
        if (!save_->isEnabled()) {
            return;
        }
        finish(onSave_);
    });
    // Drawn for the appearance of the pane it opens from.
    PlatformLook::applyToWidget(this, KitEnvironment::appearance(this));
}

void PaneSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    for (int i = 0; i < fields_->count(); ++i) {
        QWidget* field = fields_->itemAt(i)->widget();
        if (field != nullptr && field->isVisible() && field->isEnabled() &&
            (field->focusPolicy() & Qt::TabFocus) != 0) {
            field->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void PaneSheet::setCanSave(bool canSave) {
    save_->setEnabled(canSave);
}

void PaneSheet::finish(const std::function<void()>& action) {
    if (action) {
        action();
    }
    accept();
}

} // namespace orlune
