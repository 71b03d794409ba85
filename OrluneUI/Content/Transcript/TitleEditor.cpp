#include "OrluneUI/Content/Transcript/TitleEditor.hpp"

#include "Core/Text/Trimming.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"

#include <QFocusEvent>

namespace orlune {

TitleEditor::TitleEditor(std::string title, std::string placeholder,
                         std::function<void(const std::string&)> onCommit, QWidget* parent)
    : QLineEdit(QString::fromStdString(title), parent)
    , title_(std::move(title))
    , onCommit_(std::move(onCommit)) {
    setObjectName(QStringLiteral("titleEditor"));
    setPlaceholderText(QString::fromStdString(placeholder));
    setAccessibleName(QStringLiteral("Title"));
    setAccessibleDescription(placeholderText());
    setFrame(false);
    setFont(OrluneFonts::serif(20, QFont::Medium, TextStyle::headline));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Frameless: the kit's ring is what shows the focus.
    new FocusRing(this, OrluneRadius::sm);
    connect(this, &QLineEdit::returnPressed, this, &TitleEditor::commit);
    applyLook();
}

void TitleEditor::setTitle(std::string title) {
    if (title == title_) {
        return;
    }
    title_ = std::move(title);
    if (!hasFocus()) {
        setText(QString::fromStdString(title_));
    }
}

void TitleEditor::commit() {
    const std::string trimmed = text::trimmed(text().toStdString());
    if (QString::fromStdString(trimmed) != text()) {
        setText(QString::fromStdString(trimmed));
    }
    if (trimmed != title_ && onCommit_) {
        onCommit_(trimmed);
    }
}

void TitleEditor::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    commit();
}

bool TitleEditor::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        applyLook();
        return true;
    }
    // The appearance comes from where the field is placed.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) {
        applyLook();
    }
    return QLineEdit::event(event);
}

void TitleEditor::applyLook() {
    const Appearance a = KitEnvironment::appearance(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, OrluneColors::textPrimary.resolve(a));
    palette.setColor(QPalette::PlaceholderText, OrluneColors::textTertiary.resolve(a));
    setPalette(palette);
}

} // namespace orlune
