#include "Orlune_Vesk/Commands/DictationCommand.hpp"

namespace orlune {

std::string_view DictationCommands::methodName(DictationCommand command) {
    switch (command) {
    case DictationCommand::toggle:
        return "Toggle";
    case DictationCommand::start:
        return "Start";
    case DictationCommand::finish:
        return "Finish";
    case DictationCommand::cancel:
        return "Cancel";
    }
    return {};
}

std::optional<DictationCommand> DictationCommands::fromOption(std::string_view option) {
    if (option == "--toggle") {
        return DictationCommand::toggle;
    }
    if (option == "--start") {
        return DictationCommand::start;
    }
    if (option == "--finish") {
        return DictationCommand::finish;
    }
    if (option == "--cancel") {
        return DictationCommand::cancel;
    }
    return std::nullopt;
}

} // namespace orlune
