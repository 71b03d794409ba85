#pragma once

#include "Orlune_Vesk/HUD/RecordingHUDSheet.hpp"

#include <functional>
#include <memory>

namespace orlune {

class QuickDictationController;

// The sheet of a dictation into the open note, over that dictation's own controller: the
// recording card with "Finish & Add" (stops the take; the saved dictation is added to the note)
// and "Cancel recording". However the sheet goes (the card's buttons, Escape, its window
// closing, its owner going), `onClosed` runs once, and the owner ends the take there. GUI thread.
class NoteDictationSheet final : public RecordingHUDSheet {
    Q_OBJECT

public:
    static constexpr const char* kFinishTitle = "Finish & Add";

    NoteDictationSheet(std::shared_ptr<QuickDictationController> controller,
                       std::function<void()> onClosed, QWidget* parent = nullptr);
};

} // namespace orlune
