#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Observable.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Date.hpp"
#include "OrluneFeatures/Health/CaptureAlerting.hpp"
#include "OrluneFeatures/Health/CaptureHealth.hpp"
#include "OrluneFeatures/Session/RecordingPhase.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

class DictationSession;
class LiveAudioLevel;

// Watches one dictation session while it listens, turns what it sees each second into capture
// health signals, publishes the status, logs every alert ("capture health: <status>" under
// "dictation") and forwards it to the alerting host while alerts are wanted. Stops by itself
// when the session is gone or has ended. Main executor only; the session is held weakly, and
// the once-a-second loop holds the monitor weakly and ends with it. Make it with
// std::make_shared.
class CaptureHealthMonitor : public std::enable_shared_from_this<CaptureHealthMonitor> {
public:
    struct Parts {
        std::shared_ptr<CaptureAlerting> alerting;
        // The input level history capture writes (LiveAudioLevel::shared() in the application);
        // must outlive the monitor.
        LiveAudioLevel* levels = nullptr;
        std::function<Date()> clock;
        // Whether alerts are wanted.
        std::function<bool()> isEnabled;
        // When false the monitor runs no loop of its own and the owner calls tick().
        bool automaticallyTick = true;
        // Where the loop runs; must outlive the monitor.
        Executor* mainExecutor = nullptr;
    };

    // Idle until watch(). Throws std::invalid_argument when a part is missing.
    explicit CaptureHealthMonitor(Parts parts);
    // Cancels the loop, so that nothing wakes up once the monitor is gone.
    ~CaptureHealthMonitor();
    CaptureHealthMonitor(const CaptureHealthMonitor&) = delete;
    CaptureHealthMonitor& operator=(const CaptureHealthMonitor&) = delete;

    // The published status; observers are told only of changes.
    CaptureHealth::Status status() const { return status_.get(); }
    Observable<CaptureHealth::Status>& observableStatus() { return status_; }

    // The reason reported when the session pauses without the user having asked
    // (`interruption` unless the host knows better).
    void setSystemPauseReason(std::function<CaptureHealth::PauseReason()> reason) {
        systemPauseReason_ = std::move(reason);
    }

    // Starts watching `session`, replacing any earlier watch.
    void watch(const std::shared_ptr<DictationSession>& session);
    // One observation pass; the loop calls it every second.
    void tick();
    // Ends the watch: no loop, no session, status healthy.
    void stop();

private:
    static Task<void> runLoop(std::weak_ptr<CaptureHealthMonitor> monitor);
    void apply(const CaptureHealth::Signal& signal, Date now);
    void observeListening(const DictationSession& session, Date now);

    Parts parts_;
    Observable<CaptureHealth::Status> status_{CaptureHealth::Status::healthy()};
    std::function<CaptureHealth::PauseReason()> systemPauseReason_;
    std::weak_ptr<DictationSession> session_;
    CaptureHealth health_{true};
    std::optional<RecordingPhase> lastPhase_;
    std::string lastTranscript_;
    std::uint64_t baseline_ = 0;
    std::uint64_t lastBuffers_ = 0;
    std::optional<Date> watchedAt_;
    bool askedForPermission_ = false;
    std::optional<Handle<void>> loop_;
};

} // namespace orlune
