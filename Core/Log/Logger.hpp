#pragma once

#include "Core/Log/LogLevel.hpp"

#include <string>
#include <string_view>

namespace orlune {

// One category's logger. Copyable handle onto the process-wide sink; messages are written in
// full (no redaction markers) and must never contain secrets.
class Logger {
public:
    Logger(std::string subsystem, std::string category);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    void log(LogLevel level, std::string_view message) const;
    void debug(std::string_view m) const { log(LogLevel::debug, m); }
    void info(std::string_view m) const { log(LogLevel::info, m); }
    void notice(std::string_view m) const { log(LogLevel::notice, m); }
    void error(std::string_view m) const { log(LogLevel::error, m); }
    void fault(std::string_view m) const { log(LogLevel::fault, m); }

private:
    std::string subsystem_;
    std::string category_;
};

} // namespace orlune
