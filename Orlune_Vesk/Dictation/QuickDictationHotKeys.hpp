#pragma once

#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
#include "Orlune_Vesk/Dictation/HotKeyDictation.hpp"

#include <memory>

namespace orlune {

// The quick-dictation controller as the hot key drives it: its driver's run, its busy phases,
// a start with automatic insertion, the driver's finish, a cancel, the end of a delivery and a
// cancelled shortcut run.
class QuickDictationHotKeys final : public HotKeyDictation {
public:
    explicit QuickDictationHotKeys(std::shared_ptr<QuickDictationController> controller)
        : controller_(std::move(controller)) {}

    bool isRunning() const override { return controller_->driver().isRunning(); }
    bool isBusy() const override { return controller_->isBusy(); }
    void start(bool autoInsert) override { controller_->start(autoInsert); }
    bool finish() override { return controller_->driver().finish(); }
    void cancel() override { controller_->cancel(); }
    void setOnAutomaticInsertionFinished(std::function<void()> callback) override {
        controller_->setOnAutomaticInsertionFinished(std::move(callback));
    }
    void setOnShortcutRunCancelled(std::function<void()> callback) override {
        controller_->setOnShortcutRunCancelled(std::move(callback));
    }

private:
    std::shared_ptr<QuickDictationController> controller_;
};

} // namespace orlune
