#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Records/RecordedAudio.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace orlune {

class DesktopAppModel;
class DictationPermissionMonitor;
class QuickDictationController;
class Transforming;

// What the main window hands a pane's factory: the root model (whose workspace owns every view
// model a pane shows), the window's dictation controller and permission monitor, and the
// window's own actions. A value; the window outlives every pane it builds, and each action
// runs on the main thread and returns at once.
struct PaneContext {
    std::shared_ptr<DesktopAppModel> model;
    std::shared_ptr<QuickDictationController> controller;
    std::shared_ptr<DictationPermissionMonitor> permissions;
    // The executor the window and its panes run on (the main one; a manual one in tests).
    Executor* executor = nullptr;

    // The file of a recording when it is given and its file still exists; none otherwise.
    std::function<std::optional<std::filesystem::path>(const std::optional<RecordedAudio>&)>
        audioURL;
    // A new reshape engine on each call.
    std::function<std::shared_ptr<Transforming>()> makeTransformer;
    // Starts a dictation in the window's recording sheet; a take still running elsewhere is
    // never discarded for it (the window asks to finish that one first).
    std::function<void()> newDictation;
    // Selects the settings pane.
    std::function<void()> openSettings;
    // Presents the cleanup-information sheet.
    std::function<void()> openCleanupInfo;
    // Release the registered global shortcut's grab while a new shortcut is being recorded, and
    // register it again from the settings afterwards; empty where no shortcut is registered.
    std::function<void()> pauseShortcut;
    std::function<void()> resumeShortcut;
};

} // namespace orlune
