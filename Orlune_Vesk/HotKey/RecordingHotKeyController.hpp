#pragma once

#include "Core/Shortcut/RecordingTriggerReducer.hpp"
#include "OrluneFeatures/Settings/GlobalHotkeySettings.hpp"
#include "Orlune_Vesk/Commands/DictationCommand.hpp"
#include "Orlune_Vesk/Dictation/HotKeyDictation.hpp"
#include "Orlune_Vesk/HotKey/GlobalHotKeyMonitor.hpp"
#include "Orlune_Vesk/HotKey/HotKeyHUD.hpp"

#include <memory>

namespace orlune {

// Connects the user's dictation shortcut to quick dictation: registers it from the hot-key
// settings and reports how that went, turns presses and releases into start and finish by the
// trigger mode (toggle or hold), and holds Escape as a second global key while a hot-key take
// runs, so Escape cancels it. With a HUD, a shortcut take shows it, a cancel from anywhere hides
// it and the end of the delivery lets it linger. Commands from the D-Bus service take the same
// roads. Make it with std::make_shared; main thread only.
class RecordingHotKeyController final
    : public std::enable_shared_from_this<RecordingHotKeyController> {
public:
    RecordingHotKeyController(std::shared_ptr<HotKeyDictation> dictation,
                              std::shared_ptr<GlobalHotkeySettings> settings,
                              std::unique_ptr<GlobalHotKeyMonitor> monitor,
                              std::unique_ptr<GlobalHotKeyMonitor> escMonitor);

    // Installs the callbacks (the monitors, the settings' change, the end of delivery, a
    // cancelled shortcut take).
    void wire();
    // The HUD the shortcut takes show in; none: no HUD.
    void setHUD(std::shared_ptr<HotKeyHUD> hud) { hud_ = std::move(hud); }

    // Registers the shortcut anew from the settings and writes the registration status.
    void applyRegistration();
    // Drops the shortcut's grab and leaves the status as it is, while the settings' recorder
    // listens for a new shortcut (the grab would take the current one's presses first);
    // applyRegistration brings it back.
    void releaseForRecording();
    void handleHotKeyEvent(RecordingTriggerKeyEvent event);
    void cancelOnEscape();
    // The take's delivery has ended: Escape is released and the HUD lingers.
    void finishAutomaticInsertion();
    // A shortcut take was cancelled, here or elsewhere: Escape is released, the HUD hides.
    void shortcutRunCancelled();
    // A command of the D-Bus service or a second instance's command line.
    void perform(DictationCommand command);

    const GlobalHotKeyMonitor& monitor() const { return *monitor_; }
    const GlobalHotKeyMonitor& escMonitor() const { return *escMonitor_; }

private:
    void startTake();
    // Says that a press started no take because the last one has not ended.
    static void logTurnedAway();

    std::shared_ptr<HotKeyDictation> dictation_;
    std::shared_ptr<GlobalHotkeySettings> settings_;
    std::unique_ptr<GlobalHotKeyMonitor> monitor_;
    std::unique_ptr<GlobalHotKeyMonitor> escMonitor_;
    std::shared_ptr<HotKeyHUD> hud_;
};

} // namespace orlune
