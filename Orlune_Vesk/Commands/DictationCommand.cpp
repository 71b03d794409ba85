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

DictationCommands::Parsed DictationCommands::parse(int argc, const char* const* argv) {
    Parsed out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            out.kind = Parsed::Kind::help;
            return out;
        }
        const std::optional<DictationCommand> command = fromOption(arg);
        if (!command || out.command) {
            out.kind = Parsed::Kind::invalid;
            return out;
        }
        out.command = command;
    }
    return out;
}

} // namespace orlune
