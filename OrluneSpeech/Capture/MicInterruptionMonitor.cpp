#include "OrluneSpeech/Capture/MicInterruptionMonitor.hpp"

namespace orlune {

MicInterruptionMonitor::~MicInterruptionMonitor() {
    stop();
}

bool MicInterruptionMonitor::interrupted() const {
    std::lock_guard guard(lock_);
    return interrupted_;
}

void MicInterruptionMonitor::watch(InterruptionEventSource& source, std::function<void()> onLost) {
    const std::uint64_t token =
        source.addObserver([this, onLost = std::move(onLost)](InterruptionEvent event) {
            if (event.kind != InterruptionEvent::Kind::ended || event.shouldResume) {
                return;
            }
            {
                std::lock_guard guard(lock_);
                if (interrupted_) {
                    return;
                }
                interrupted_ = true;
            }
            onLost();
        });
    std::lock_guard guard(lock_);
    observers_.push_back([&source, token] { source.removeObserver(token); });
}

void MicInterruptionMonitor::markInterruptedForTesting() {
    std::lock_guard guard(lock_);
    interrupted_ = true;
}

void MicInterruptionMonitor::stop() {
    std::vector<Removal> taken;
    {
        std::lock_guard guard(lock_);
        taken.swap(observers_);
    }
    for (const Removal& remove : taken) {
        remove();
    }
}

} // namespace orlune
