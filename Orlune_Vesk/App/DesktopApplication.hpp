#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Base/Date.hpp"
#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "Orlune_Vesk/App/ApplicationDelegate.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"
#include "Orlune_Vesk/App/ExitRescue.hpp"
#include "Orlune_Vesk/Commands/DictationCommand.hpp"
#include "Orlune_Vesk/Delivery/DesktopPasteboard.hpp"
#include "Orlune_Vesk/HotKey/RecordingHotKeyController.hpp"
#include "Orlune_Vesk/Tray/TrayMenu.hpp"
#include "Orlune_Vesk/Tray/TrayPanelTargets.hpp"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orlune {

class AppearanceMonitor;
class MainWindowView;
class HotKeyHUDHost;
class MotionPreference;
class TrayPanelWindow;

// The running application: the root model (the workspace and the recording coordinator), the
// quick dictation controller, the global hot key and its controller, the permission monitor
// behind the delegate, the tray and its panel (made the first time the icon is activated).
// Built once on the GUI thread after the main executor is set; lives until the process ends.
class DesktopApplication final : public QObject {
    Q_OBJECT

public:
    DesktopApplication();
    ~DesktopApplication() override;

    // Builds everything in order and registers the hot key. Reports on standard output when it
    // is ready (and once when there is no tray to show its icon in).
    void start();

    // A command of the D-Bus service, a second start or the tray.
    void perform(DictationCommand command);

    const std::shared_ptr<QuickDictationController>& dictation() const { return dictation_; }
    const std::shared_ptr<DesktopAppModel>& model() const { return model_; }

    // The tray icon's activation: opens the panel at the icon (or the pointer) once what has
    // the focus is captured, or closes it. Nothing while it is being opened.
    void activateTray(const QRect& iconGeometry);
    // The panel's window; null until the icon was first activated.
    TrayPanelWindow* panelWindow() const { return panel_; }

    // Shows the main window (made the first time) and brings it forward.
    void openWindow();
    // Opens the main window, then, 0.3 s later, asks it for its settings pane.
    void openSettings();
    // The main window; null until it was first opened.
    MainWindowView* mainWindow() const { return window_; }

    // "Quit Orlune", SIGTERM, SIGINT and SIGHUP: a running take is finished and saved first, then
    // the event loop ends and the application is torn down in order. Later calls while it quits do
    // nothing.
    void quit();

private:
    void updateTray();
    void makePanel();
    void makeWindow();
    void makeHUD(std::unique_ptr<GlobalHotKeyMonitor> escape,
                 std::unique_ptr<GlobalHotKeyMonitor> actions, std::function<void()> escapeBeat);
    // The person closed the main window.
    void windowClosed();
    static Task<void> openPanel(QPointer<DesktopApplication> self, QRect iconGeometry);
    static Task<void> postOpenSettings(std::weak_ptr<DesktopAppModel> model);
    static Task<void> quitAfterTheTake(QPointer<DesktopApplication> self);
    void loadWorkspace();

    // A take still running when the process ends without its loop (the display went).
    void rescueRunningTake();

    std::unique_ptr<ThreadPool> workers_;
    // Recordings last written before this are an earlier run's.
    Date startedAt_;
    ApplicationDelegate* delegate_ = nullptr;
    AppearanceMonitor* appearance_ = nullptr;
    MotionPreference* motion_ = nullptr;
    std::shared_ptr<DesktopAppModel> model_;
    std::shared_ptr<QuickDictationController> dictation_;
    GlobalHotkeySettings* hotkey_ = nullptr;
    std::shared_ptr<RecordingHotKeyController> hotKeyController_;
    std::shared_ptr<HotKeyHUDHost> hud_;
    std::shared_ptr<DictationPermissionMonitor> permissions_;
    std::shared_ptr<TrayPanelTargets> targets_;
    std::unique_ptr<TrayMenu> tray_;
    TrayPanelWindow* panel_ = nullptr;
    MainWindowView* window_ = nullptr;
    bool panelOpening_ = false;
    bool quitting_ = false;
    bool saidTakeNotKept_ = false;
    bool trayShown_ = false;
    bool saidStillRunning_ = false;
    std::vector<Subscription> observations_;
    // The filing and titling of saved takes still running.
    std::vector<Handle<void>> finalizing_;
    // The start's look for recordings nobody could find.
    std::optional<Handle<void>> recovery_;
    std::unique_ptr<ExitRescue> exitRescue_;
};

} // namespace orlune
