#pragma once

#include "Orlune_Vesk/Panes/Personalize/PaneSheet.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orlune {

class KitLabel;

// The Styles pane's add and edit sheet: the style's name (locked where it cannot be changed),
// a warning while it is another style's, the prompt, and where offered "Reset to default" and
// "Delete", each of which closes the sheet. Save hands the name and the prompt on as typed (no
// prompt for an empty editor); the style model trims them. Return in the prompt starts a new
// line (Tab leaves it). GUI thread.
class StyleFormSheet final : public PaneSheet {
    Q_OBJECT

public:
    struct Inputs {
        QString title;
        QString initialName;
        QString initialInstruction;
        // The name field is disabled and not compared with other styles' names.
        bool nameLocked = false;
        bool canReset = false;
        bool canDelete = false;
        std::function<void(std::string name, std::optional<std::string> instruction)> onSave;
        std::function<void()> onReset;
        std::function<void()> onDelete;
        std::function<bool(std::string_view name)> isDuplicateStyleName;
    };

    static constexpr const char* duplicateWarning = "Already used by another style";

    StyleFormSheet(Inputs inputs, QWidget* parent);

    // A blank name cannot be saved; a locked one can; otherwise one no other style has.
    static bool canSave(std::string_view name, bool nameLocked,
                        const std::function<bool(std::string_view)>& isDuplicateStyleName);

    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* instructionField() const { return instruction_; }
    KitLabel* duplicateLine() const { return duplicate_; }
    // Null where the sheet does not offer them.
    QPushButton* resetButton() const { return reset_; }
    QPushButton* deleteButton() const { return delete_; }

private:
    void refresh();

    Inputs inputs_;
    QLineEdit* name_;
    KitLabel* duplicate_;
    QPlainTextEdit* instruction_;
    QPushButton* reset_ = nullptr;
    QPushButton* delete_ = nullptr;
};

} // namespace orlune
