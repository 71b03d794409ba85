// orlune-vesk-app [--toggle | --start | --finish | --cancel]
//
// Orlune itself: the tray icon, the global dictation shortcut and delivery of dictated text
// into the application in front. Users run the front program `orlune-vesk`, which hands a
// command to a running instance and otherwise becomes this. Started by itself it does the
// same: with Orlune already running, the option is handed over D-Bus (without one, the running
// instance shows its window) and this process exits. One instance runs per data folder.

#include "Core/Async/Executor.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "OrluneUI/Async/QtMainExecutor.hpp"
#include "Orlune_Vesk/App/DesktopApplication.hpp"
#include "Orlune_Vesk/App/DisplayAvailability.hpp"
#include "Orlune_Vesk/App/InstanceLock.hpp"
#include "Orlune_Vesk/App/TerminationSignals.hpp"
#include "Orlune_Vesk/Commands/DictationCommandService.hpp"

#include <dbus/dbus.h>

#include <QApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

void err(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace

int main(int argc, char** argv) {
    const orlune::DictationCommands::Parsed parsed = orlune::DictationCommands::parse(argc, argv);
    if (parsed.kind == orlune::DictationCommands::Parsed::Kind::help) {
        err(orlune::DictationCommands::kUsage);
        return 0;
    }
    if (parsed.kind == orlune::DictationCommands::Parsed::Kind::invalid) {
        err(orlune::DictationCommands::kUsage);
        return 2;
    }
    const std::optional<orlune::DictationCommand> command = parsed.command;
    // Qt's D-Bus, libatspi on its own thread and the sound server's client all use libdbus;
    // its locks are set up here, before any of them has made a thread or a connection.
    dbus_threads_init_default();

    // Qt aborts the process when it finds no display; say so and stop instead.
    if (const auto reason = orlune::DisplayAvailability::unavailableReason()) {
        err("orlune-vesk: " + *reason + ".\n");
        return 1;
    }
    QApplication app(argc, argv);
    // The name is also the class in every window's WM_CLASS, which the desktop entry names as
    // its StartupWMClass; the desktop file name is the entry's id, the app id on Wayland.
    QApplication::setApplicationName(QStringLiteral("Orlune"));
    QApplication::setDesktopFileName(QStringLiteral("dev.eriverizav.ori"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The API key fields have no text interface on purpose (SecureKeyField), so that no
    // character of a key reaches the accessibility bus; Qt's bridge warns at each caret move in
    // them. QT_LOGGING_RULES still decides over this.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.accessibility.atspi.warning=false"));

    orlune::QtMainExecutor main;
    orlune::Executor::setMain(&main);

    orlune::DesktopApplication* shell = nullptr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    orlune::DictationCommandService service(bus, [&shell](orlune::DictationCommand c) {
        if (shell != nullptr) {
            shell->perform(c);
        }
    });
    service.setActivateHandler([&shell] {
        if (shell != nullptr) {
            shell->openWindow();
        }
    });
    const bool published = service.publish();
    if (!published) {
        if (bus.isConnected()) {
            using HandOff = orlune::DictationCommandService::HandOff;
            const HandOff handOff = orlune::DictationCommandService::handOff(bus, command);
            switch (handOff.kind) {
            case HandOff::Kind::forwarded:
                return 0;
            case HandOff::Kind::alreadyRunning:
                // An instance that cannot show its window on request.
                err("orlune-vesk: Orlune is already running.\n");
                return 0;
            case HandOff::Kind::refused:
                err("orlune-vesk: the running Orlune refused the command: " +
                    handOff.error.toStdString() + "\n");
                return 1;
            case HandOff::Kind::squatter:
                // Not ours: it gets no command, and its presence does not stop this start.
                err("orlune-vesk: the D-Bus name " +
                    std::string(orlune::DictationCommandService::kServiceName) +
                    " is held by a process of another user (" +
                    (handOff.ownerUid ? "uid " + std::to_string(*handOff.ownerUid)
                                      : std::string("uid unknown")) +
                    "); it is not obeyed, and Orlune starts without its D-Bus commands.\n");
                break;
            case HandOff::Kind::noOwner:
                // The owner went meanwhile (an instance that just quit): take the name now.
                if (!service.publish()) {
                    err("orlune-vesk: the D-Bus name could not be taken; Orlune starts without "
                        "its D-Bus commands.\n");
                }
                break;
            }
        }
    }

    // The library's one complete instance, bus or no bus.
    std::string lockProblem;
    std::optional<orlune::InstanceLock> lock;
    std::filesystem::path dataFolder;
    try {
        dataFolder = orlune::AppPaths::applicationSupport();
        lock = orlune::InstanceLock::acquire(dataFolder, lockProblem);
    } catch (const std::exception& error) {
        lockProblem = error.what();
    }
    if (!lock && lockProblem.empty()) {
        err("orlune-vesk: Orlune is already running on " + dataFolder.string() +
            (bus.isConnected() ? "" : ", and without a session bus it cannot be reached") + ".\n");
        return 1;
    }
    if (!lock) {
        err("orlune-vesk: " + lockProblem +
            "; a second Orlune on the same library is not "
            "kept out.\n");
    }
    if (!bus.isConnected()) {
        err("orlune-vesk: no session bus; \"orlune-vesk --toggle\" cannot reach this "
            "instance.\n");
    }

    int status = 0;
    {
        orlune::DesktopApplication application;
        // Logout, shutdown and Ctrl+C end it as "Quit Orlune" does: the take is saved first.
        const orlune::TerminationSignals terminations([&application](int) { application.quit(); });
        application.start();
        shell = &application;
        if (command) {
            QTimer::singleShot(0, &application,
                               [&application, c = *command] { application.perform(c); });
        }
        status = QApplication::exec();
        shell = nullptr;
        // What the quit left queued (the ends of its own tasks) runs before the teardown.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    }
    orlune::Executor::setMain(nullptr);
    return status;
}
