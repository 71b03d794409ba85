#pragma once

#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Subscription.hpp"

#include <functional>
#include <memory>

namespace orlune {

class CaptureHealthMonitor;
class DictationSession;

// Hands out one dictation session at a time: every starter of a take leases the session and
// releases it when the take is over; while a lease is held every starter gets the same session.
// It holds the session weakly: the lease lasts only while a starter holds the session strongly,
// and ends by itself when the last holder lets go. A newly made session is handed to the
// capture-health monitor when one is attached. Main executor only.
class RecordingCoordinator {
public:
    using MakeSession = std::function<std::shared_ptr<DictationSession>()>;

    // The observed properties.
    enum class Property { activeSession, leased, health };

    // No session, not leased, no monitor. `makeSession` is called on the main executor, once
    // per new lease.
    explicit RecordingCoordinator(MakeSession makeSession);

    // Tells `observer` of every change of `property`.
    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // True while the leased session is alive and not released.
    bool hasLeasedSession() const;
    // The session of the current or last lease while it is alive; null otherwise.
    std::shared_ptr<DictationSession> activeSession() const { return activeSession_.lock(); }

    // The leased session, or a new one from the factory when none is leased (never one that was
    // released). The caller holds it strongly for as long as it uses it.
    std::shared_ptr<DictationSession> lease();
    // Ends the lease when `session` is the very session leased; otherwise does nothing. The
    // monitor is not stopped: it stops once the session ends or goes.
    void release(const std::shared_ptr<DictationSession>& session);

    const std::shared_ptr<CaptureHealthMonitor>& health() const { return health_; }
    // Attaches a monitor (null detaches); it watches the sessions of later new leases only.
    void setHealth(std::shared_ptr<CaptureHealthMonitor> monitor);

private:
    MakeSession makeSession_;
    std::weak_ptr<DictationSession> activeSession_;
    bool leased_ = false;
    std::shared_ptr<CaptureHealthMonitor> health_;
    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
