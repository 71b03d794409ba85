#include "tests/Support/Process/ToolInvocation.hpp"

#include <string_view>

extern char** environ;

namespace orlune::testsupport {

ToolInvocation::ToolInvocation(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::filesystem::path& home) {
    strings_.push_back(program);
    strings_.insert(strings_.end(), arguments.begin(), arguments.end());
    for (std::string& a : strings_) {
        argv_.push_back(a.data());
    }
    argv_.push_back(nullptr);
    environment_ = {"XDG_DATA_HOME=" + (home / "data").string(),
                    "XDG_CACHE_HOME=" + (home / "cache").string(),
                    "XDG_CONFIG_HOME=" + (home / "config").string()};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("XDG_DATA_HOME=") && !entry.starts_with("XDG_CACHE_HOME=") &&
            !entry.starts_with("XDG_CONFIG_HOME=")) {
            environment_.emplace_back(entry);
        }
    }
    for (std::string& e : environment_) {
        envp_.push_back(e.data());
    }
    envp_.push_back(nullptr);
}

} // namespace orlune::testsupport
