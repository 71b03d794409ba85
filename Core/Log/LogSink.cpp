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
                        "ORLUNE_CATEGORY=%.*s", static_cast<int>(category.size()), category.data(),
                        nullptr);
    }
};

// Appends `text` with its control characters (C0, DEL and, written in UTF-8, C1) and
// backslashes escaped ("\n", "\x1b", "\u0085", "\\"), so that a message with a line break or a
// terminal sequence in it cannot pass for a record of its own.
void appendEscaped(std::string& line, std::string_view text) {
    constexpr char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            line.append("\\u00").push_back(hex[next >> 4]);
            line.push_back(hex[next & 0xf]);
            ++i;
        } else if (c == '\\') {
            line.append("\\\\");
        } else if (c == '\n') {
            line.append("\\n");
        } else if (c == '\r') {
            line.append("\\r");
        } else if (c == '\t') {
            line.append("\\t");
        } else if (byte < 0x20 || byte == 0x7f) {
            line.append("\\x").push_back(hex[byte >> 4]);
            line.push_back(hex[byte & 0xf]);
        } else {
            line.push_back(c);
        }
    }
}

// One record is one line.
class StderrLogSink final : public LogSink {
public:
    void write(std::string_view subsystem, std::string_view category, LogLevel level,
               std::string_view message) override {
        std::string line;
        line.reserve(subsystem.size() + category.size() + message.size() + 16);
        appendEscaped(line, subsystem);
        line.append(" [");
        appendEscaped(line, category);
        line.append("] ").append(rawValue(level)).append(": ");
        appendEscaped(line, message);
        line.push_back('\n');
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

std::shared_ptr<LogSink> makeJournalLogSink() {
    return std::make_shared<JournalLogSink>();
}
std::shared_ptr<LogSink> makeStderrLogSink() {
    return std::make_shared<StderrLogSink>();
}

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
