#pragma once

#include "Core/Records/CustomWord.hpp"
#include "OrluneUI/Kit/SegmentedToggle.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneSheet.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QLineEdit;

namespace orlune {

class KitLabel;

// The Dictionary pane's add and edit sheet: the term, a warning while it duplicates another
// word's, the optional sounds-like spelling and the scope. Save hands the texts on as typed
// (no sounds-like text when its field is empty); the view model trims them. GUI thread.
class WordFormSheet final : public PaneSheet {
public:
    struct Inputs {
        QString title;
        // The word being edited; none when adding.
        std::optional<CustomWord> initial;
        std::function<void(std::string term, std::optional<std::string> soundsLike, Scope scope)>
            onSave;
        std::function<bool(std::string_view term)> isDuplicateTerm;
    };

    static constexpr const char* duplicateWarning = "Already in your Dictionary";

    WordFormSheet(Inputs inputs, QWidget* parent);

    // A term that is not blank and not another word's; a blank term is refused without asking.
    static bool canSave(std::string_view term,
                        const std::function<bool(std::string_view)>& isDuplicateTerm);

    QLineEdit* termField() const { return term_; }
    QLineEdit* soundsLikeField() const { return soundsLike_; }
    KitLabel* duplicateLine() const { return duplicate_; }
    SegmentedTrack* scopePicker() const { return scope_->widget(); }
    Scope scope() const { return scopeValue_; }

private:
    void refresh();

    Inputs inputs_;
    QLineEdit* term_;
    KitLabel* duplicate_;
    QLineEdit* soundsLike_;
    Scope scopeValue_;
    std::optional<SegmentedToggle<Scope>> scope_;
};

} // namespace orlune
