// orlune-vesk [--toggle | --start | --finish | --cancel]
//
// The command users run. While Orlune runs, a command is one call to it over the session bus
// and a plain start brings its window to the front; nothing of the windowing, the engines or
// the library is loaded for that, so a desktop shortcut bound to "orlune-vesk --toggle" returns
// at once. Otherwise it becomes the application itself (orlune-vesk-app, beside it in a build
// folder, else in the installed program folder of its own).

#include "Orlune_Vesk/Commands/DictationCommand.hpp"
#include "Orlune_Vesk/Front/RunningInstance.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace {

constexpr const char* kApplication = "orlune-vesk-app";

void err(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// The full application: beside this program (a build folder), else where the install put it
// relative to the programs' folder.
std::filesystem::path applicationPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = error ? std::filesystem::path() : self.parent_path();
    const std::filesystem::path beside = folder / kApplication;
    if (std::filesystem::exists(beside, error)) {
        return beside;
    }
    return (folder / ORLUNE_APP_FROM_BINDIR / kApplication).lexically_normal();
}

int becomeApplication(char** argv) {
    const std::filesystem::path app = applicationPath();
    ::execv(app.c_str(), argv);
    err("orlune-vesk: cannot start " + app.string() + ": " + std::strerror(errno) + "\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    using orlune::DictationCommands;
    const DictationCommands::Parsed parsed = DictationCommands::parse(argc, argv);
    if (parsed.kind == DictationCommands::Parsed::Kind::help) {
        err(DictationCommands::kUsage);
        return 0;
    }
    if (parsed.kind == DictationCommands::Parsed::Kind::invalid) {
        err(DictationCommands::kUsage);
        return 2;
    }
    {
        const orlune::RunningInstance running;
        if (const std::optional<std::string> owner = running.ownOwner()) {
            const std::string method =
                parsed.command ? std::string(DictationCommands::methodName(*parsed.command))
                               : std::string(orlune::DictationBus::kActivateMethod);
            const orlune::RunningInstance::Reply reply = running.call(*owner, method.c_str());
            if (reply.delivered) {
                return 0;
            }
            if (!parsed.command && reply.errorName == "org.freedesktop.DBus.Error.UnknownMethod") {
                err("orlune-vesk: Orlune is already running.\n");
                return 0;
            }
            err("orlune-vesk: the running Orlune refused the command: " + reply.error + "\n");
            return 1;
        }
    }
    // Nobody of ours answers: this start is the application (which sorts out a bus without
    // Orlune, another user's process on the name and no bus at all).
    return becomeApplication(argv);
}
