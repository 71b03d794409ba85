#pragma once

#include "Core/Async/Subscription.hpp"
#include "OrluneFeatures/HUD/HotKeyHUDPanelController.hpp"
#include "Orlune_Vesk/HUD/HUDWindow.hpp"
#include "Orlune_Vesk/HotKey/GlobalHotKeyMonitor.hpp"
#include "Orlune_Vesk/HotKey/HotKeyHUD.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace orlune {

class QuickDictationController;
class SettingsViewModel;
class Transforming;

// The hot-key HUD of the application: the panel controller over the quick-dictation
// controller and the settings, the floating window with a new view for every run, and the
// HUD's own Escape key (a global key, grabbed only while the HUD is in use). The views follow
// the controller's and the settings' changes while the HUD shows. Make it with
// std::make_shared; GUI thread.
class HotKeyHUDHost final : public HotKeyHUD, public std::enable_shared_from_this<HotKeyHUDHost> {
public:
    struct Options {
        std::shared_ptr<QuickDictationController> controller;
        std::shared_ptr<SettingsViewModel> settings;
        // The HUD's Escape; an unavailable monitor when there is no X server.
        std::unique_ptr<GlobalHotKeyMonitor> escape;
        // Optional: the key (Shift+F10) that takes the keyboard to a delivered result's actions.
        std::unique_ptr<GlobalHotKeyMonitor> actionsKey;
        // Called at every hover check, which runs while a finished HUD shows: the sign of life
        // that keeps the Escape grab (HUDEscapeGrab::beat).
        std::function<void()> hoverChecked;
        // A new reshape runner for each run; without it reshapes need setup.
        std::function<std::shared_ptr<Transforming>()> makeTransformer;
        // Turns the desktop's accessibility on (after asking).
        std::function<void()> requestAccessibility;
        HUDWindow::Hooks window;
        std::function<Date()> now;
    };

    explicit HotKeyHUDHost(Options options, Executor& main = Executor::main());
    ~HotKeyHUDHost() override;

    // Builds the window and the panel controller; call once after make_shared.
    void install();

    void takeStarted() override;
    void takeCancelled() override;
    void deliveryFinished() override;

    HUDWindow* window() const { return window_.get(); }
    HotKeyHUDPanelController& panel() const { return *panel_; }
    const GlobalHotKeyMonitor& escape() const { return *options_.escape; }

private:
    void observe();
    void refreshView();
    std::shared_ptr<HotKeyHUDInteraction> makeInteraction() const;

    Options options_;
    Executor& main_;
    std::unique_ptr<HUDWindow> window_;
    std::shared_ptr<HotKeyHUDPanelController> panel_;
    std::vector<Subscription> observations_;
};

} // namespace orlune
