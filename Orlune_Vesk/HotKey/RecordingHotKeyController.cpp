#include "Orlune_Vesk/HotKey/RecordingHotKeyController.hpp"

#include "Core/Log/LatencyTrace.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Orlune_Vesk/HotKey/X11KeyTable.hpp"

namespace orlune {

RecordingHotKeyController::RecordingHotKeyController(
    std::shared_ptr<HotKeyDictation> dictation, std::shared_ptr<GlobalHotkeySettings> settings,
    std::unique_ptr<GlobalHotKeyMonitor> monitor, std::unique_ptr<GlobalHotKeyMonitor> escMonitor)
    : dictation_(std::move(dictation))
    , settings_(std::move(settings))
    , monitor_(std::move(monitor))
    , escMonitor_(std::move(escMonitor)) {}

void RecordingHotKeyController::wire() {
    const std::weak_ptr<RecordingHotKeyController> weak = weak_from_this();
    monitor_->setOnKeyDown([weak] {
        if (const auto self = weak.lock()) {
            self->handleHotKeyEvent(RecordingTriggerKeyEvent::keyDown);
        }
    });
    monitor_->setOnKeyUp([weak] {
        if (const auto self = weak.lock()) {
            self->handleHotKeyEvent(RecordingTriggerKeyEvent::keyUp);
        }
    });
    escMonitor_->setOnKeyDown([weak] {
        if (const auto self = weak.lock()) {
            self->cancelOnEscape();
        }
    });
    settings_->setOnChange([weak] {
        if (const auto self = weak.lock()) {
            self->applyRegistration();
        }
    });
    dictation_->setOnAutomaticInsertionFinished([weak] {
        if (const auto self = weak.lock()) {
            self->finishAutomaticInsertion();
        }
    });
    dictation_->setOnShortcutRunCancelled([weak] {
        if (const auto self = weak.lock()) {
            self->shortcutRunCancelled();
        }
    });
}

void RecordingHotKeyController::releaseForRecording() {
    monitor_->unregister();
}

void RecordingHotKeyController::applyRegistration() {
    if (!settings_->enabled()) {
        monitor_->unregister();
        escMonitor_->unregister();
        settings_->setRegistration(HotkeyRegistrationStatus::disabled());
        return;
    }
    const RecordingShortcut& shortcut = settings_->shortcut();
    if (!shortcut.isValid()) {
        monitor_->unregister();
        settings_->setRegistration(HotkeyRegistrationStatus::failed(
            std::string(HotkeyRegistrationStatus::kNeedsModifier)));
        return;
    }
    // A refused change leaves the working key registered (the monitor keeps it).
    const auto result = monitor_->registerKey(shortcut.keyCode(), shortcut.modifiers());
    switch (result.kind) {
    case GlobalHotKeyMonitor::RegistrationResult::Kind::registered:
        settings_->setRegistration(HotkeyRegistrationStatus::registered());
        break;
    case GlobalHotKeyMonitor::RegistrationResult::Kind::alreadyInUse:
        settings_->setRegistration(
            HotkeyRegistrationStatus::failed(std::string(HotkeyRegistrationStatus::kAlreadyInUse)));
        break;
    case GlobalHotKeyMonitor::RegistrationResult::Kind::failed:
        settings_->setRegistration(HotkeyRegistrationStatus::failed(
            std::string(HotkeyRegistrationStatus::kCouldNotRegister)));
        break;
    }
}

void RecordingHotKeyController::handleHotKeyEvent(RecordingTriggerKeyEvent event) {
    LatencyTrace::mark("shortcut key event");
    const RecordingTriggerAction action =
        RecordingTriggerReducer::action(settings_->triggerMode(), event, dictation_->isRunning());
    switch (action) {
    case RecordingTriggerAction::start:
        startTake();
        break;
    case RecordingTriggerAction::stop:
        dictation_->finish();
        break;
    case RecordingTriggerAction::none:
        if (event == RecordingTriggerKeyEvent::keyDown) {
            logTurnedAway();
        }
        break;
    }
}

void RecordingHotKeyController::logTurnedAway() {
    // A press that starts nothing is otherwise silent; the user may be speaking into it.
    OrluneLog::dictation().notice("dictation not started: the last take is still ending");
}

void RecordingHotKeyController::startTake() {
    if (dictation_->isBusy() || dictation_->isRunning()) {
        logTurnedAway();
        return;
    }
    dictation_->start(true);
    if (dictation_->isRunning()) {
        if (hud_) {
            hud_->takeStarted();
        }
        escMonitor_->registerKey(X11KeyTable::kEscapeKeyCode, {});
    }
}

void RecordingHotKeyController::cancelOnEscape() {
    if (!dictation_->isRunning()) {
        return;
    }
    dictation_->cancel();
    // The controller reports the cancel too; a seam that does not is covered here.
    shortcutRunCancelled();
}

void RecordingHotKeyController::finishAutomaticInsertion() {
    escMonitor_->unregister();
    if (hud_) {
        hud_->deliveryFinished();
    }
}

void RecordingHotKeyController::shortcutRunCancelled() {
    escMonitor_->unregister();
    if (hud_) {
        hud_->takeCancelled();
    }
}

void RecordingHotKeyController::perform(DictationCommand command) {
    switch (command) {
    case DictationCommand::toggle:
        if (dictation_->isRunning()) {
            dictation_->finish();
        } else {
            startTake();
        }
        break;
    case DictationCommand::start:
        if (!dictation_->isRunning()) {
            startTake();
        }
        break;
    case DictationCommand::finish:
        dictation_->finish();
        break;
    case DictationCommand::cancel:
        cancelOnEscape();
        break;
    }
}

} // namespace orlune
