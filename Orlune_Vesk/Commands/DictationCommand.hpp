#pragma once

#include <optional>
#include <string_view>

namespace orlune {

// What the command line or a D-Bus caller asks of the running application: the four methods of
// the service "dev.eriverizav.ori", and the options `--toggle`, `--start`, `--finish`,
// `--cancel` that a desktop's custom shortcut runs.
enum class DictationCommand { toggle, start, finish, cancel };

// Where the running application answers on the session bus; the front program and the
// service both use these, so they cannot drift apart.
struct DictationBus {
    static constexpr const char* kServiceName = "dev.eriverizav.ori";
    static constexpr const char* kObjectPath = "/dev/eriverizav/ori";
    static constexpr const char* kInterface = "dev.eriverizav.ori.Dictation";
    // Brings the main window to the front: what a second start of the application asks.
    static constexpr const char* kActivateMethod = "Activate";
};

struct DictationCommands {
    // The command line's help.
    static constexpr std::string_view kUsage =
        "usage: orlune-vesk [--toggle | --start | --finish | --cancel]\n"
        "  Without an option, starts Orlune. With one, tells the running Orlune to toggle, start,\n"
        "  finish or cancel a dictation; where none runs, it starts Orlune, which then does so\n"
        "  (bind \"orlune-vesk --toggle\" to a key in the desktop's keyboard settings where the\n"
        "  shortcut cannot be grabbed).\n";

    // The D-Bus method name: "Toggle", "Start", "Finish", "Cancel".
    static std::string_view methodName(DictationCommand command);
    // The command of an option such as "--toggle"; none for anything else.
    static std::optional<DictationCommand> fromOption(std::string_view option);

    // What a command line asks for.
    struct Parsed {
        enum class Kind { run, help, invalid };
        Kind kind = Kind::run;
        std::optional<DictationCommand> command;
    };
    // At most one command option, or -h/--help; anything else is invalid.
    static Parsed parse(int argc, const char* const* argv);
};

} // namespace orlune
