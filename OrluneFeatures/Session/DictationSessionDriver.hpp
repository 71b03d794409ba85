#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/Dictation.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace orlune {

class DictationSession;

// Runs at most one dictation session at a time as a task on the main executor, for its owner
// (the quick-dictation controller). It never makes, resets or releases a session: the owner
// leases one, hands it to `start`, and resets and releases it after the run.
//
// Main executor only. Make it with std::make_shared: a run's task holds the driver weakly, and
// releasing the driver cancels nothing (a run in flight finishes on its own).
class DictationSessionDriver : public std::enable_shared_from_this<DictationSessionDriver> {
public:
    // Awaited on the main executor when a run ends: with the take's record, or none when the
    // take failed, was cancelled or never started. An error it throws is dropped.
    using OnFinish = std::function<Task<void>(std::optional<Dictation>)>;

    // The observed property: the run (its presence is isRunning()).
    enum class Property { run };

    // No run. Runs go on `mainExecutor`, which must outlive every run.
    explicit DictationSessionDriver(Executor& mainExecutor);

    // Tells `observer` of every change of `property`.
    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // True from a successful start until cancel or the end of that run's own task.
    bool isRunning() const { return run_.has_value(); }
    // The session of the current run; null without a run.
    std::shared_ptr<DictationSession> session() const;

    // Starts a run of `session` and returns true; the session starts after this returns.
    // Returns false, doing nothing, while a run is held or unless the session is idle.
    bool start(std::shared_ptr<DictationSession> session, OnFinish onFinish);
    // Asks the run's take to finish while its session is idle, listening or paused and
    // returns true; false without a run or in any other phase.
    bool finish();
    // Cancels the run's task (its onFinish still runs, with no record) and forgets the run at
    // once, without touching the session.
    void cancel();

private:
    struct Run {
        Uuid id;
        std::shared_ptr<DictationSession> session;
        Handle<void> task;
    };

    static Task<void> runTake(std::weak_ptr<DictationSessionDriver> driver, Uuid id,
                              std::shared_ptr<DictationSession> session, OnFinish onFinish);
    void setRun(std::optional<Run> run);

    Executor* mainExecutor_;
    std::optional<Run> run_;
    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
