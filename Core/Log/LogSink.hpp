#pragma once

#include "Core/Log/LogLevel.hpp"

#include <memory>
#include <string_view>

namespace orlune {

// Where log records go. Implementations are thread-safe; write is called from any thread,
// including audio threads, and must not block for long.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(std::string_view subsystem, std::string_view category, LogLevel level,
                       std::string_view message) = 0;
};

// The process-wide sink: journald when the journal socket exists, else standard error.
// Replacing it is for tests (LogCapture); the previous sink is returned.
std::shared_ptr<LogSink> currentLogSink();
std::shared_ptr<LogSink> replaceLogSink(std::shared_ptr<LogSink> sink);

// Standard sinks. The journal keeps each message as one field, line breaks and all; standard
// error gets one line per record, "subsystem [category] level: message", with control
// characters (C0, DEL, C1) and backslashes in it escaped ("\n", "\x1b", "\u0085", "\\").
std::shared_ptr<LogSink> makeJournalLogSink();
std::shared_ptr<LogSink> makeStderrLogSink();

} // namespace orlune
