#pragma once

#include "OrluneUI/Content/Reshape/ReshapeTextActions.hpp"

#include <QWidget>
#include <functional>
#include <string>

namespace orlune {

class IconTitleLabel;
class ReshapeActionButton;

// The actions under a reshape of a note: "Replace note" (solid, only while the owner allows
// it; "reshape.replace"), "Insert below" ("reshape.insertBelow"), then Copy, Share and Save as
// note as ReshapeTextActions has them. While replacing is not allowed the line "The note
// changed while this ran, so Replace is off." ("reshape.replaceUnavailable") stands above the
// grid. The owner decides what Replace and Insert do. GUI thread.
class ReshapeNoteActions final : public QWidget {
    Q_OBJECT

public:
    ReshapeNoteActions(std::string text, bool canReplace, std::function<void()> onReplace,
                       std::function<void()> onInsertBelow,
                       ReshapeTextActions::SaveAsNote onSaveAsNote = {}, QWidget* parent = nullptr);

    // Turning it off removes Replace and shows the explanation; nothing else changes.
    void setCanReplace(bool canReplace);
    bool canReplace() const { return canReplace_; }
    void setText(std::string text);

    ReshapeTextActions* textActions() const { return actions_; }
    ReshapeActionButton* replaceButton() const { return replace_; }
    ReshapeActionButton* insertButton() const { return insert_; }
    IconTitleLabel* explanation() const { return explanation_; }

private:
    bool canReplace_;
    IconTitleLabel* explanation_;
    ReshapeActionButton* replace_ = nullptr;
    ReshapeActionButton* insert_ = nullptr;
    ReshapeTextActions* actions_;
};

} // namespace orlune
