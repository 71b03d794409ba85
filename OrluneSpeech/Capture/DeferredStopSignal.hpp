#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <variant>

namespace orlune {

// Holds a transcriber's stop request until the transcriber has installed its stop action, and
// runs that action at most once per run. Thread-safe: every operation runs under one lock and
// the action always runs outside it, on the thread that made it due.
class DeferredStopSignal {
public:
    struct Run {
        std::uint64_t id = 0;
        bool operator==(const Run&) const = default;
    };
    using Handler = std::function<void()>;

    // The phase of the active run, for inspection.
    enum class PhaseKind { installed, waiting, pending, fired };

    DeferredStopSignal() = default;
    DeferredStopSignal(const DeferredStopSignal&) = delete;
    DeferredStopSignal& operator=(const DeferredStopSignal&) = delete;

    // Arms a run for the take about to start; an armed run that has not started stays as is.
    void beginRun();
    // Starts the armed run (keeping a stop asked meanwhile) or opens a new one; returns it.
    Run startRun();
    // Records the stop action of `run`. Returns the action when a stop is already pending: the
    // caller runs it at once. A stale or already fired run keeps nothing and returns none.
    [[nodiscard]] std::optional<Handler> install(Run run, Handler handler);
    // Asks the current run to stop: runs its installed action now, or keeps the request until
    // one is installed. Ignored without a run or when already asked.
    void requestStop();
    // Forgets `run` if it is still the active one; its action is dropped uncalled.
    void endRun(Run run);

    // The active run's identity, started flag and phase; none without a run.
    struct Snapshot {
        Run run;
        bool started = false;
        PhaseKind phase = PhaseKind::waiting;
        bool operator==(const Snapshot&) const = default;
    };
    std::optional<Snapshot> snapshot() const;

private:
    struct Installed {
        Handler handler;
    };
    struct Waiting {};
    struct Pending {};
    struct Fired {};
    using Phase = std::variant<Installed, Waiting, Pending, Fired>;

    struct ActiveRun {
        Run run;
        bool started = false;
        Phase phase = Waiting{};
    };

    mutable std::mutex lock_;
    std::uint64_t nextID_ = 0;
    std::optional<ActiveRun> activeRun_;
};

} // namespace orlune
