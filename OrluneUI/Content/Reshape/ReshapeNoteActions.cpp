#include "OrluneUI/Content/Reshape/ReshapeNoteActions.hpp"

#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"

#include <QVBoxLayout>

namespace orlune {

ReshapeNoteActions::ReshapeNoteActions(std::string text, bool canReplace,
                                       std::function<void()> onReplace,
                                       std::function<void()> onInsertBelow,
                                       ReshapeTextActions::SaveAsNote onSaveAsNote, QWidget* parent)
    : QWidget(parent)
    , canReplace_(canReplace) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(static_cast<int>(OrluneSpacing::sm));
    explanation_ = new IconTitleLabel(
        "info.circle", QStringLiteral("The note changed while this ran, so Replace is off."),
        OrluneFonts::caption(), OrluneColors::textSecondary, this);
    KitAccessibility::setIdentifier(explanation_, QStringLiteral("reshape.replaceUnavailable"));
    stack->addWidget(explanation_);
    auto extra = [this, onReplace = std::move(onReplace),
                  onInsertBelow = std::move(onInsertBelow)](QWidget* host) {
        replace_ = new ReshapeActionButton({QStringLiteral("Replace note"), "arrow.2.squarepath"},
                                           {true}, onReplace, host);
        KitAccessibility::setIdentifier(replace_, QStringLiteral("reshape.replace"));
        insert_ = new ReshapeActionButton({QStringLiteral("Insert below"), "text.append"}, {},
                                          onInsertBelow, host);
        KitAccessibility::setIdentifier(insert_, QStringLiteral("reshape.insertBelow"));
        return std::vector<QWidget*>{replace_, insert_};
    };
    actions_ = new ReshapeTextActions(std::move(text), std::move(onSaveAsNote), extra, this);
    stack->addWidget(actions_);
    explanation_->setVisible(!canReplace_);
    replace_->setVisible(canReplace_);
    actions_->relayout();
}

void ReshapeNoteActions::setCanReplace(bool canReplace) {
    if (canReplace == canReplace_) {
        return;
    }
    canReplace_ = canReplace;
    explanation_->setVisible(!canReplace_);
    replace_->setVisible(canReplace_);
    actions_->relayout();
}

void ReshapeNoteActions::setText(std::string text) {
    actions_->setText(std::move(text));
}

} // namespace orlune
