#include "Core/Log/LogCapture.hpp"

namespace orlune {

class LogCapture::Sink final : public LogSink {
public:
    void write(std::string_view subsystem, std::string_view category, LogLevel level,
               std::string_view message) override {
        std::lock_guard lock(mutex);
        records.push_back(
            Record{std::string(subsystem), std::string(category), level, std::string(message)});
    }
    mutable std::mutex mutex;
    std::vector<Record> records;
};

LogCapture::LogCapture()
    : sink_(std::make_shared<Sink>())
    , previous_(replaceLogSink(sink_)) {}

LogCapture::~LogCapture() {
    replaceLogSink(previous_);
}

std::vector<LogCapture::Record> LogCapture::records() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->records;
}

std::vector<LogCapture::Record> LogCapture::records(std::string_view category) const {
    std::vector<Record> out;
    for (auto& r : records()) {
        if (r.category == category) {
            out.push_back(std::move(r));
        }
    }
    return out;
}

bool LogCapture::contains(std::string_view category, std::string_view message) const {
    for (const auto& r : records()) {
        if (r.category == category && r.message == message) {
            return true;
        }
    }
    return false;
}

} // namespace orlune
