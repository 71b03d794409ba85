#pragma once

#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"

namespace orlune {

// What the tray's dictation items do. A take the tray starts is an in-app take, like one started
// from the panel or the main window: its result is ready to copy, nothing is typed into another
// application and Escape is not taken from the desktop. Only the shortcut's takes
// (RecordingHotKeyController) insert into the focused field and hold Escape. Finish and cancel
// reach whichever take runs, a shortcut's included (its cancel gives Escape back). Main thread.
struct TrayDictation {
    TrayDictation() = delete;

    // "Start Dictation" and "Finish Dictation".
    static void toggle(QuickDictationController& controller) { controller.toggle(); }
    // "Cancel Dictation".
    static void cancel(QuickDictationController& controller) { controller.cancel(); }
};

} // namespace orlune
