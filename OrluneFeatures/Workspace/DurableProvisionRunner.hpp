#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Net/RetryPolicy.hpp"
#include "Core/Services/ReachabilityObserving.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

// Runs one provisioning job at a time and repeats it after a transient network failure, with
// the policy's back-off (2, 4 and 8 s for the model policy). Before each wait it tells the
// owner how long it waits; while it waits, a report that the network is usable again hands the
// owner's reconnect action over (once), which normally starts provisioning afresh.
//
// Main executor only. Every run and cancel starts a new generation: a loop of an older one
// never calls the job, the waiting notice or the reconnect action again, and never touches the
// runner's fields. Make it with std::make_shared: the loop and the network handler hold it
// weakly until the loop starts.
class DurableProvisionRunner : public std::enable_shared_from_this<DurableProvisionRunner> {
public:
    using Job = std::function<Task<void>()>;
    using WaitingNotice = std::function<void(const std::string&)>;
    using ReconnectAction = std::function<void()>;

    // Does not start the observer; the first run does.
    DurableProvisionRunner(std::shared_ptr<ReachabilityObserving> reachability, RetryPolicy policy,
                           Executor& main = Executor::main());
    DurableProvisionRunner(const DurableProvisionRunner&) = delete;
    DurableProvisionRunner& operator=(const DurableProvisionRunner&) = delete;

    // Cancels the current loop and starts a new one; the first run also starts the observer,
    // which is never stopped. A job that returns, fails with Cancelled, fails with anything
    // not transient, or fails on the last attempt ends the loop quietly. The handle may be kept
    // or dropped.
    Handle<void> run(WaitingNotice onWaiting, ReconnectAction onReconnect, Job job);
    // Ends the current loop (its sleep is cancelled) and forgets its reconnect action.
    void cancel();

    std::int64_t generation() const { return generation_; }
    bool isWaitingForReconnect() const { return static_cast<bool>(pendingReconnectRetry_); }
    bool isRunning() const { return runningTask_.has_value(); }
    const RetryPolicy& policy() const { return policy_; }

    // "Waiting for a connection - will retry in <n>s", n the delay rounded half away from zero,
    // at least 1.
    static std::string waitingText(const Duration& delay);

private:
    static Task<void> loop(std::weak_ptr<DurableProvisionRunner> weak, std::int64_t generation,
                           WaitingNotice onWaiting, ReconnectAction onReconnect, Job job);
    void networkReport(bool usable);
    void finish(std::int64_t generation);

    std::shared_ptr<ReachabilityObserving> reachability_;
    RetryPolicy policy_;
    Executor* main_;
    std::int64_t generation_ = 0;
    bool reachabilityStarted_ = false;
    ReconnectAction pendingReconnectRetry_;
    std::optional<Handle<void>> runningTask_;
};

} // namespace orlune
