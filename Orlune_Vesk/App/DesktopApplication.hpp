#pragma once

#include "Core/Async/Subscription.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "Orlune_Vesk/App/ApplicationDelegate.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"
#include "Orlune_Vesk/App/TrayMenu.hpp"
#include "Orlune_Vesk/Commands/DictationCommand.hpp"
#include "Orlune_Vesk/Delivery/DesktopPasteboard.hpp"
#include "Orlune_Vesk/HotKey/RecordingHotKeyController.hpp"

#include <QObject>
#include <memory>
#include <vector>

namespace orlune {

class AppearanceMonitor;
class MotionPreference;

// The running application: the root model (the workspace and the recording coordinator), the
// quick dictation controller, the global hot key and its controller, the permission monitor
// behind the delegate, and the tray. Built once on the GUI thread after the main executor is set;
// lives until the process ends.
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

private:
    void updateTray();
    void loadWorkspace();

    std::unique_ptr<ThreadPool> workers_;
    ApplicationDelegate* delegate_ = nullptr;
    AppearanceMonitor* appearance_ = nullptr;
    MotionPreference* motion_ = nullptr;
    std::shared_ptr<DesktopAppModel> model_;
    std::shared_ptr<QuickDictationController> dictation_;
    GlobalHotkeySettings* hotkey_ = nullptr;
    std::shared_ptr<RecordingHotKeyController> hotKeyController_;
    std::shared_ptr<DictationPermissionMonitor> permissions_;
    std::unique_ptr<TrayMenu> tray_;
    std::vector<Subscription> observations_;
};

} // namespace orlune
