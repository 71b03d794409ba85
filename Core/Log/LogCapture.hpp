#pragma once

#include "Core/Log/LogSink.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orlune {

// For tests: while alive, every log record goes to this capture instead of the process sink.
// Not nestable across threads; one capture at a time.
class LogCapture {
public:
    struct Record {
        std::string subsystem;
        std::string category;
        LogLevel level;
        std::string message;
        bool operator==(const Record&) const = default;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Record> records() const;
    // Records of one category, in order.
    std::vector<Record> records(std::string_view category) const;
    bool contains(std::string_view category, std::string_view message) const;

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
    std::shared_ptr<LogSink> previous_;
};

} // namespace orlune
