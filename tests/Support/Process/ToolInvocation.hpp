#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orlune::testsupport {

// The command line and environment of a tool started with posix_spawn: its data, cache and
// configuration folders under `home` (home/data, home/cache, home/config), the rest of this
// process's environment passed on, so a run never touches the user's own files.
class ToolInvocation {
public:
    ToolInvocation(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& home);
    ToolInvocation(const ToolInvocation&) = delete;
    ToolInvocation& operator=(const ToolInvocation&) = delete;

    const char* program() const { return strings_.front().c_str(); }
    // Null-terminated, as posix_spawn takes them; valid for the life of the object.
    char* const* argv() const { return argv_.data(); }
    char* const* envp() const { return envp_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<std::string> environment_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

} // namespace orlune::testsupport
