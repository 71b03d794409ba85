#include "Core/Log/OrluneLog.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orlune {

namespace {

std::atomic<std::size_t> gCreated{0};

// Loggers live in a node-based map so that references stay valid for the whole process.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<Logger>, std::less<>> loggers;
};

Registry& registry() {
    static auto* r = new Registry; // never destroyed: loggers may be used during exit
    return *r;
}

} // namespace

const Logger& OrluneLog::category(std::string_view name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.loggers.find(name);
    if (it == r.loggers.end()) {
        it = r.loggers
                 .emplace(std::string(name),
                          std::make_unique<Logger>(std::string(subsystem), std::string(name)))
                 .first;
        gCreated.fetch_add(1, std::memory_order_relaxed);
    }
    return *it->second;
}

// Function-local statics give the once-only, thread-safe first read.
const Logger& OrluneLog::audio() {
    static const Logger& l = category("audio");
    return l;
}
const Logger& OrluneLog::speech() {
    static const Logger& l = category("speech");
    return l;
}
const Logger& OrluneLog::models() {
    static const Logger& l = category("models");
    return l;
}
const Logger& OrluneLog::dictation() {
    static const Logger& l = category("dictation");
    return l;
}
const Logger& OrluneLog::cleanup() {
    static const Logger& l = category("cleanup");
    return l;
}
const Logger& OrluneLog::insertion() {
    static const Logger& l = category("insertion");
    return l;
}
const Logger& OrluneLog::permissions() {
    static const Logger& l = category("permissions");
    return l;
}

std::size_t OrluneLog::createdCount() {
    return gCreated.load(std::memory_order_relaxed);
}

} // namespace orlune
