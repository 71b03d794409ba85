#include "Orlune_Vesk/Panes/Styles/StyleFormSheet.hpp"

#include "Core/Text/Trimming.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orlune {

StyleFormSheet::StyleFormSheet(Inputs inputs, QWidget* parent)
    : PaneSheet({.title = inputs.title,
                 .identifier = QStringLiteral("style.sheet"),
                 .minimumWidth = 380,
                 .idealWidth = 420},
                parent)
    , inputs_(std::move(inputs)) {
    name_ = new QLineEdit(inputs_.initialName, this);
    name_->setObjectName(QStringLiteral("style.sheet.name"));
    name_->setAccessibleName(QStringLiteral("Style name"));
    name_->setPlaceholderText(QStringLiteral("Style name"));
    name_->setEnabled(!inputs_.nameLocked);
    new FocusRing(name_, OrluneRadius::sm);
    fields()->addWidget(name_);

    duplicate_ = new KitLabel(QString::fromUtf8(duplicateWarning), OrluneFonts::caption(),
                              OrluneColors::danger, this);
    duplicate_->setObjectName(QStringLiteral("style.sheet.duplicate"));
    fields()->addWidget(duplicate_);

    instruction_ = new QPlainTextEdit(this);
    instruction_->setObjectName(QStringLiteral("style.sheet.prompt"));
    instruction_->setAccessibleName(QStringLiteral("Prompt"));
    instruction_->setFont(OrluneFonts::sans(14, QFont::Normal, TextStyle::body));
    instruction_->setTabChangesFocus(true);
    new FocusRing(instruction_, OrluneRadius::sm);
    instruction_->setMinimumHeight(120);
    instruction_->setMaximumHeight(240);
    instruction_->setPlainText(inputs_.initialInstruction);
    fields()->addWidget(instruction_);

    if (inputs_.canReset && inputs_.onReset) {
        reset_ = new QPushButton(QStringLiteral("Reset to default"), this);
        reset_->setObjectName(QStringLiteral("style.resetPrompt"));
        reset_->setAccessibleName(QStringLiteral("Reset to default"));
        reset_->setAutoDefault(false);
        reset_->setFlat(true);
        new FocusRing(reset_, OrluneRadius::sm);
        fields()->addWidget(reset_, 0, Qt::AlignLeft);
        connect(reset_, &QPushButton::clicked, this, [this] { finish(inputs_.onReset); });
    }
    if (inputs_.canDelete && inputs_.onDelete) {
        delete_ = new QPushButton(QStringLiteral("Delete"), this);
        delete_->setObjectName(QStringLiteral("style.sheet.delete"));
        delete_->setAccessibleName(QStringLiteral("Delete style"));
        delete_->setAutoDefault(false);
        new FocusRing(delete_, OrluneRadius::sm);
        QPalette danger = delete_->palette();
        danger.setColor(QPalette::ButtonText,
                        OrluneColors::danger.resolve(KitEnvironment::appearance(parent)));
        delete_->setPalette(danger);
        leadingButtons()->addWidget(delete_);
        connect(delete_, &QPushButton::clicked, this, [this] { finish(inputs_.onDelete); });
    }

    connect(name_, &QLineEdit::textChanged, this, [this] { refresh(); });
    setOnSave([this] {
        const std::string prompt = instruction_->toPlainText().toStdString();
        if (inputs_.onSave) {
            inputs_.onSave(name_->text().toStdString(),
                           prompt.empty() ? std::nullopt : std::optional<std::string>(prompt));
        }
    });
    refresh();
}

bool StyleFormSheet::canSave(std::string_view name, bool nameLocked,
                             const std::function<bool(std::string_view)>& isDuplicateStyleName) {
    if (text::isBlank(name)) {
        return false;
    }
    if (nameLocked) {
        return true;
    }
    return !(isDuplicateStyleName && isDuplicateStyleName(name));
}

void StyleFormSheet::refresh() {
    const std::string name = name_->text().toStdString();
    duplicate_->setVisible(!inputs_.nameLocked && inputs_.isDuplicateStyleName &&
                           inputs_.isDuplicateStyleName(name));
    setCanSave(canSave(name, inputs_.nameLocked, inputs_.isDuplicateStyleName));
}

} // namespace orlune
