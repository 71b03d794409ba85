#pragma once

#include <optional>
#include <string_view>

namespace orlune {

// What the command line or a D-Bus caller asks of the running application: the four methods of
// the service "dev.eriverizav.ori", and the options `--toggle`, `--start`, `--finish`,
// `--cancel` that a desktop's custom shortcut runs.
enum class DictationCommand { toggle, start, finish, cancel };

struct DictationCommands {
    // The D-Bus method name: "Toggle", "Start", "Finish", "Cancel".
    static std::string_view methodName(DictationCommand command);
    // The command of an option such as "--toggle"; none for anything else.
    static std::optional<DictationCommand> fromOption(std::string_view option);
};

} // namespace orlune
