#pragma once

#include "Core/Records/Snippet.hpp"
#include "OrluneUI/Kit/SegmentedToggle.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneSheet.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QLineEdit;
class QPlainTextEdit;

namespace orlune {

class KitLabel;

// The Snippets pane's add and edit sheet: the shortcut (a new one starts as "/"), a warning
// while it is another snippet's, the expansion (3 to 6 lines tall as it grows) and the scope.
// Save hands the texts on as typed; the view model normalises the shortcut and trims the
// expansion. Return in the expansion starts a new line (Tab leaves it). GUI thread.
class SnippetFormSheet final : public PaneSheet {
public:
    struct Inputs {
        QString title;
        // The snippet being edited; none when adding.
        std::optional<Snippet> initial;
        std::function<void(std::string shortcut, std::string expansion, Scope scope)> onSave;
        std::function<bool(std::string_view shortcut)> isDuplicateShortcut;
    };

    static constexpr const char* duplicateWarning = "Already used by another snippet";

    SnippetFormSheet(Inputs inputs, QWidget* parent);

    // In this order, stopping at the first that fails: the normalised shortcut has something
    // after its "/", the expansion is not blank, no other snippet has the shortcut.
    static bool canSave(std::string_view shortcut, std::string_view expansion,
                        const std::function<bool(std::string_view)>& isDuplicateShortcut);

    QLineEdit* shortcutField() const { return shortcut_; }
    QPlainTextEdit* expansionField() const { return expansion_; }
    KitLabel* duplicateLine() const { return duplicate_; }
    SegmentedTrack* scopePicker() const { return scope_->widget(); }

private:
    void refresh();
    void fitExpansion();

    Inputs inputs_;
    QLineEdit* shortcut_;
    KitLabel* duplicate_;
    QPlainTextEdit* expansion_;
    Scope scopeValue_;
    std::optional<SegmentedToggle<Scope>> scope_;
};

} // namespace orlune
