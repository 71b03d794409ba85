#include "Core/Log/Logger.hpp"

#include "Core/Log/LogSink.hpp"

namespace orlune {

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem))
    , category_(std::move(category)) {}

void Logger::log(LogLevel level, std::string_view message) const {
    currentLogSink()->write(subsystem_, category_, level, message);
}

} // namespace orlune
