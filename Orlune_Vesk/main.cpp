// orlune-vesk [--toggle | --start | --finish | --cancel]
//
// Starts Orlune: the tray icon, the global dictation shortcut and delivery of dictated text
// into the application in front. With an option, and Orlune already running, the option is
// handed to the running instance over D-Bus and this process exits; that is the command a
// desktop shortcut runs where global keys cannot be grabbed (Wayland).

#include "Core/Async/Executor.hpp"
#include "OrluneUI/Async/QtMainExecutor.hpp"
#include "Orlune_Vesk/App/DesktopApplication.hpp"
#include "Orlune_Vesk/App/DisplayAvailability.hpp"
#include "Orlune_Vesk/App/TerminationSignals.hpp"
#include "Orlune_Vesk/Commands/DictationCommandService.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "usage: orlune-vesk [--toggle | --start | --finish | --cancel]\n"
    "  Without an option, starts Orlune. With one, tells the running Orlune to toggle, start,\n"
    "  finish or cancel a dictation (bind \"orlune-vesk --toggle\" to a key in the desktop's\n"
    "  keyboard settings where the shortcut cannot be grabbed).\n";

void err(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace

int main(int argc, char** argv) {
    std::optional<orlune::DictationCommand> command;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            err(kUsage);
            return 0;
        }
        const auto parsed = orlune::DictationCommands::fromOption(arg);
        if (!parsed || command) {
            err(kUsage);
            return 2;
        }
        command = parsed;
    }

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
    if (!service.publish()) {
        if (!bus.isConnected()) {
            err("orlune-vesk: no session bus; \"orlune-vesk --toggle\" cannot reach this "
                "instance.\n");
        } else {
            using HandOff = orlune::DictationCommandService::HandOff;
            const HandOff handOff = orlune::DictationCommandService::handOff(bus, command);
            switch (handOff.kind) {
            case HandOff::Kind::forwarded:
                return 0;
            case HandOff::Kind::alreadyRunning:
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
