#pragma once

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace orlune {

// The application's icon in the desktop's tray (a StatusNotifierItem where the desktop hosts
// one, else the XEmbed tray) and its menu: a status line, start or finish a dictation, cancel
// it, "Send again" and "Discard" while a failed upload's recording is kept, "Open Orlune" and
// "Open Settings…" (where the application gives them), "Import Audio File…" ("Cancel Import"
// while one runs), and quit. Activating
// the icon (a left click where the desktop passes it on) opens the panel; the menu stays for
// desktops that show only the menu. Without a tray the menu still exists (so the rest of the
// application is the same); the application says once that it runs without an icon. GUI thread.
class TrayMenu final : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> toggleDictation;
        std::function<void()> cancelDictation;
        std::function<void()> sendKeptUploadAgain;
        std::function<void()> discardKeptUpload;
        // The main window, and its settings pane; without one the entry is not shown.
        std::function<void()> openWindow;
        std::function<void()> openSettings;
        std::function<void()> importAudio;
        std::function<void()> cancelImport;
        std::function<void()> quit;
        // The icon was activated; `iconGeometry` is where the tray host shows it, empty when
        // the host does not say.
        std::function<void(const QRect& iconGeometry)> activated;
    };

    explicit TrayMenu(Actions actions, QObject* parent = nullptr);
    ~TrayMenu() override;

    // The icon's names in the desktop's icon theme: monochrome, so the panel draws them in its
    // own text colour (installed in hicolor's symbolic folder).
    static constexpr const char* kIconName = "dev.eriverizav.ori-symbolic";
    static constexpr const char* kWarningIconName = "dev.eriverizav.ori-warning-symbolic";
    // The theme's icon of that name; where the theme lacks it (a build run from its folder),
    // the glyph drawn on the application's dark plate, which shows on light and dark panels.
    static QIcon icon(bool warning);

    // Shows the icon; false when the desktop has no tray to show it in.
    bool show();

    // The first line of the menu (what is happening, or how to start).
    void setStatus(const QString& status);
    // The icon's warning form, for a state that lasts (the library not saving).
    void setWarning(bool warning);
    bool warning() const { return warning_; }
    // Whether a take runs: the first action finishes it and cancel is offered.
    void setRunning(bool running);
    void setImportEnabled(bool enabled);
    // Whether an import runs that "Cancel Import" can stop.
    void setImportCancellable(bool cancellable);
    // Whether a kept upload recording is offered, and whether its two actions can run now (not
    // while it is being sent).
    void setKeptUpload(bool offered, bool actionable);

    QMenu* menu() const { return menu_; }

    // A passing message from the icon (the desktop's notification), where the icon shows.
    void showMessage(const QString& title, const QString& text);

    // What a left click on the icon does: runs the activation action with the icon's place.
    void activate();

private:
    Actions actions_;
    QMenu* menu_;
    QSystemTrayIcon* icon_ = nullptr;
    QAction* status_;
    QAction* toggle_;
    QAction* cancel_;
    QAction* sendAgain_;
    QAction* discard_;
    QAction* import_;
    QAction* cancelImport_;
    bool warning_ = false;
};

} // namespace orlune
