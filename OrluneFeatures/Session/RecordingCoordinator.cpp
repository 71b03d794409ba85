#include "OrluneFeatures/Session/RecordingCoordinator.hpp"

#include "OrluneFeatures/Health/CaptureHealthMonitor.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"

#include <utility>

namespace orlune {

RecordingCoordinator::RecordingCoordinator(MakeSession makeSession)
    : makeSession_(std::move(makeSession)) {}

bool RecordingCoordinator::hasLeasedSession() const {
    return leased_ && !activeSession_.expired();
}

std::shared_ptr<DictationSession> RecordingCoordinator::lease() {
    if (std::shared_ptr<DictationSession> current = activeSession_.lock(); current && leased_) {
        return current;
    }
    std::shared_ptr<DictationSession> session = makeSession_();
    activeSession_ = session;
    observation_.notify(Property::activeSession);
    if (!leased_) {
        leased_ = true;
        observation_.notify(Property::leased);
    }
    if (health_) {
        health_->watch(session);
    }
    return session;
}

void RecordingCoordinator::release(const std::shared_ptr<DictationSession>& session) {
    const std::shared_ptr<DictationSession> current = activeSession_.lock();
    if (!current || current != session) {
        return;
    }
    if (leased_) {
        leased_ = false;
        observation_.notify(Property::leased);
    }
    activeSession_.reset();
    observation_.notify(Property::activeSession);
}

void RecordingCoordinator::setHealth(std::shared_ptr<CaptureHealthMonitor> monitor) {
    if (monitor == health_) {
        return;
    }
    health_ = std::move(monitor);
    observation_.notify(Property::health);
}

} // namespace orlune
