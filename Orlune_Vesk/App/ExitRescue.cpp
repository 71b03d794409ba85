#include "Orlune_Vesk/App/ExitRescue.hpp"

#include <cstdlib>
#include <mutex>

namespace orlune {

namespace {

// The one rescue of the process, and whether atexit knows the handler.
std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}
std::function<void()>& current() {
    static std::function<void()> rescue;
    return rescue;
}

extern "C" void runRescue() {
    std::function<void()> rescue;
    {
        const std::lock_guard guard(lock());
        rescue.swap(current());
    }
    if (rescue) {
        rescue();
    }
}

} // namespace

ExitRescue::ExitRescue(std::function<void()> rescue) {
    const std::lock_guard guard(lock());
    static const bool registered = std::atexit(&runRescue) == 0;
    if (registered) {
        current() = std::move(rescue);
    }
}

ExitRescue::~ExitRescue() {
    const std::lock_guard guard(lock());
    current() = nullptr;
}

} // namespace orlune
