#include "Orlune_Vesk/Panes/History/Detail/DetailSheetDialog.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orlune {

namespace {

constexpr int kPadding = 28;

} // namespace

DetailSheetDialog::DetailSheetDialog(Frame frame, QWidget* parent)
    : QDialog(parent)
    , returnDismisses_(frame.returnDismisses) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(frame.title);
    KitAccessibility::setIdentifier(this, frame.identifier);
    KitAccessibility::setLabel(this, frame.title);
    setMinimumSize(frame.minimum);
    resize(frame.ideal);
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, kPadding, 0, kPadding);
    outer->setSpacing(frame.spacing);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(kPadding, 0, kPadding, 0);
    title_ = new KitLabel(frame.title, OrluneFonts::serif(20, QFont::Medium, TextStyle::body),
                          OrluneColors::textPrimary, this);
    title_->setLines(KitLabel::Lines::oneLineElideEnd);
    KitAccessibility::setRole(title_, QAccessible::Heading);
    // The title takes the free width (the flexible space), drawn at its leading edge.
    header->addWidget(title_, 1, Qt::AlignVCenter);
    button_ = new KitTextButton(
        frame.buttonTitle, OrluneFonts::sans(15, QFont::DemiBold, TextStyle::body),
        OrluneColors::textPrimary, [this] { dismiss(); }, this);
    button_->setMinimumHitTarget(44);
    button_->setFocusRing(OrluneRadius::md);
    KitAccessibility::setIdentifier(button_, frame.buttonIdentifier);
    KitAccessibility::setLabel(button_, frame.buttonTitle);
    header->addWidget(button_, 0, Qt::AlignVCenter);
    outer->addLayout(header);

    column_ = new QVBoxLayout();
    const int side = kPadding - frame.bleed;
    column_->setContentsMargins(side, 0, side, 0);
    column_->setSpacing(frame.spacing);
    outer->addLayout(column_, 1);
    applyBackground();
}

void DetailSheetDialog::dismiss() {
    reject();
}

void DetailSheetDialog::done(int result) {
    willDismiss();
    QDialog::done(result);
}

void DetailSheetDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Before the dialog picks its first control: a hidden control cannot take the focus.
    if (initialFocus_) {
        initialFocus_->setFocus(Qt::OtherFocusReason);
    }
}

void DetailSheetDialog::setVisible(bool visible) {
    QDialog::setVisible(visible);
    // The dialog hands its first field the focus as if by Tab, which selects a whole title: a
    // first key would replace it. The caret waits at its end instead.
    if (visible) {
        if (auto* field = qobject_cast<QLineEdit*>(initialFocus_.data())) {
            field->deselect();
            field->end(false);
        }
    }
}

void DetailSheetDialog::keyPressEvent(QKeyEvent* event) {
    const bool plain =
        event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (plain && (event->key() == Qt::Key_Escape || (isReturn && returnDismisses_))) {
        event->accept();
        dismiss();
        return;
    }
    if (isReturn) {
        // No default button here: Return means nothing to the sheet.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool DetailSheetDialog::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType() ||
        event->type() == QEvent::ParentChange) {
        applyBackground();
    }
    return QDialog::event(event);
}

void DetailSheetDialog::applyBackground() {
    const Appearance appearance = KitEnvironment::appearance(this);
    // The platform widgets inside (menus, pickers) in the kit's colours, on the page colour.
    PlatformLook::applyToWidget(this, appearance);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, OrluneColors::background.resolve(appearance));
    setPalette(palette);
}

} // namespace orlune
