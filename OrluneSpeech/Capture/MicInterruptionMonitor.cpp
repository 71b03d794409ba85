#include "OrluneSpeech/Capture/MicInterruptionMonitor.hpp"

namespace orlune {

MicInterruptionMonitor::~MicInterruptionMonitor() {
    stop();
}

bool MicInterruptionMonitor::interrupted() const {
    std::lock_guard guard(lock_);
    return interrupted_;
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
