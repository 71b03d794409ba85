#include "Core/Log/LogSink.hpp"

#include <systemd/sd-journal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace orlune {

namespace {

int journalPriority(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return 7;
    case LogLevel::info:
        return 6;
    case LogLevel::notice:
        return 5;
    case LogLevel::error:
        return 3;
    case LogLevel::fault:
        return 2;
    }
    return 6;
}

class JournalLogSink final : public LogSink {
public:
    void write(std::string_view subsystem, std::string_view category, LogLevel level,
               std::string_view message) override {
        sd_journal_send("MESSAGE=%.*s", static_cast<int>(message.size()), message.data(),
                        "PRIORITY=%d", journalPriority(level), "SYSLOG_IDENTIFIER=%.*s",
                        static_cast<int>(subsystem.size()), subsystem.data(),
                        "ORLUNE_CATEGORY=%.*s", static_cast<int>(category.size()),
                        category.data(), nullptr);
    }
};

class StderrLogSink final : public LogSink {
public:
    void write(std::string_view subsystem, std::string_view category, LogLevel level,
               std::string_view message) override {
        std::string line;
        line.reserve(subsystem.size() + category.size() + message.size() + 16);
        line.append(subsystem).append(" [").append(category).append("] ");
        line.append(rawValue(level)).append(": ").append(message).push_back('\n');
        // One write per record so that lines from several threads do not interleave.
        [[maybe_unused]] const auto n = ::write(STDERR_FILENO, line.data(), line.size());
    }
};

std::shared_ptr<LogSink> makeDefaultSink() {
    if (::access("/run/systemd/journal/socket", W_OK) == 0) {
        return makeJournalLogSink();
    }
    return makeStderrLogSink();
}

struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<LogSink> sink;
};

SinkSlot& slot() {
    static SinkSlot s;
    return s;
}

} // namespace

std::shared_ptr<LogSink> makeJournalLogSink() { return std::make_shared<JournalLogSink>(); }
std::shared_ptr<LogSink> makeStderrLogSink() { return std::make_shared<StderrLogSink>(); }

std::shared_ptr<LogSink> currentLogSink() {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    if (!s.sink) {
        s.sink = makeDefaultSink();
    }
    return s.sink;
}

std::shared_ptr<LogSink> replaceLogSink(std::shared_ptr<LogSink> sink) {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    auto previous = std::move(s.sink);
    s.sink = std::move(sink);
    return previous;
}

} // namespace orlune
