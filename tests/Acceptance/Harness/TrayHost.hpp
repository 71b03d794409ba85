#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune::acceptance {

using namespace std::chrono_literals;

// One entry of a tray icon's menu as the desktop shows it.
struct TrayMenuItem {
    int id = 0;
    std::string label;
    bool enabled = true;
    bool visible = true;
    bool separator = false;
};

// The desktop's tray, as a panel hosts it: the StatusNotifierWatcher on the session bus, with a
// host registered, so an application shows its icon as a StatusNotifierItem; its menu is read
// and clicked over com.canonical.dbusmenu, as the panel does when the icon is clicked. An
// application checks for the tray when it starts, so make the host first. One per session bus:
// a second cannot own the watcher's name.
class TrayHost {
public:
    TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;
    ~TrayHost();

    // The watcher's name is owned: applications started from now on find a tray.
    bool active() const;

    // Waits until process `pid` registered its icon.
    bool waitForIcon(pid_t pid, std::chrono::milliseconds timeout = 60s);
    // The icon's menu, opened as a panel opens it (its entries are asked for afresh).
    std::vector<TrayMenuItem> menu();
    // The labels of the visible entries, separators left out.
    std::vector<std::string> visibleLabels();
    // Waits until a visible entry has this label; returns it.
    std::optional<TrayMenuItem> waitForEntry(const std::string& label,
                                             std::chrono::milliseconds timeout = 30s);
    // Clicks the visible, enabled entry with this label; false when there is none. The
    // application handles the click after this returns (a dialog it opens runs on its own).
    bool click(const std::string& label);
    // A left click on the icon, as a panel passes it on: the item's Activate with the screen
    // point clicked. False without a registered icon; handled after this returns.
    bool activate(int x, int y);

private:
    struct Watcher;

    std::unique_ptr<Watcher> watcher_;
    std::string itemService_;
    std::string menuPath_;
};

} // namespace orlune::acceptance
