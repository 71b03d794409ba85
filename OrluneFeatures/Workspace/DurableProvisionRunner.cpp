#include "OrluneFeatures/Workspace/DurableProvisionRunner.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Net/NetworkFailureClassifier.hpp"

#include <cmath>
#include <exception>
#include <utility>

namespace orlune {

DurableProvisionRunner::DurableProvisionRunner(std::shared_ptr<ReachabilityObserving> reachability,
                                               RetryPolicy policy, Executor& main)
    : reachability_(std::move(reachability))
    , policy_(policy)
    , main_(&main) {}

std::string DurableProvisionRunner::waitingText(const Duration& delay) {
    const double rounded = std::round(delay.toSeconds());
    const long long seconds = rounded < 1 ? 1 : static_cast<long long>(rounded);
    return "Waiting for a connection - will retry in " + std::to_string(seconds) + "s";
}

void DurableProvisionRunner::cancel() {
    ++generation_;
    pendingReconnectRetry_ = nullptr;
    if (runningTask_) {
        runningTask_->cancel();
    }
    runningTask_.reset();
}

Handle<void> DurableProvisionRunner::run(WaitingNotice onWaiting, ReconnectAction onReconnect,
                                         Job job) {
    cancel();
    const std::int64_t generation = generation_;
    if (!reachabilityStarted_ && reachability_) {
        reachabilityStarted_ = true;
        std::weak_ptr<DurableProvisionRunner> weak = weak_from_this();
        Executor* main = main_;
        // Reports arrive on the observer's own thread; the fields are touched on main only.
        reachability_->start([weak, main](bool usable) {
            main->post([weak, usable] {
                if (const auto self = weak.lock()) {
                    self->networkReport(usable);
                }
            });
        });
    }
    Handle<void> handle = spawn(*main_, loop(weak_from_this(), generation, std::move(onWaiting),
                                             std::move(onReconnect), std::move(job)));
    runningTask_ = handle;
    return handle;
}

void DurableProvisionRunner::networkReport(bool usable) {
    if (!usable || !pendingReconnectRetry_) {
        return;
    }
    ReconnectAction action = std::move(pendingReconnectRetry_);
    pendingReconnectRetry_ = nullptr;
    action();
}

void DurableProvisionRunner::finish(std::int64_t generation) {
    if (generation_ != generation) {
        return;
    }
    pendingReconnectRetry_ = nullptr;
    runningTask_.reset();
}

Task<void> DurableProvisionRunner::loop(std::weak_ptr<DurableProvisionRunner> weak,
                                        std::int64_t generation, WaitingNotice onWaiting,
                                        ReconnectAction onReconnect, Job job) {
    const std::shared_ptr<DurableProvisionRunner> self = weak.lock();
    if (!self) {
        co_return;
    }
    int attempt = 1;
    while (self->generation_ == generation && !isCancelled()) {
        std::exception_ptr failure;
        try {
            co_await job();
        } catch (const Cancelled&) {
            break;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            break;
        }
        const bool transient = NetworkFailureClassifier::isTransientNetworkFailure(failure);
        if (self->generation_ != generation || isCancelled() || !transient ||
            attempt >= self->policy_.maxAttempts) {
            break;
        }
        const Duration delay = self->policy_.retryDelay(attempt + 1);
        if (onWaiting) {
            onWaiting(waitingText(delay));
        }
        if (self->generation_ != generation || isCancelled()) {
            break;
        }
        self->pendingReconnectRetry_ = onReconnect;
        try {
            co_await sleepFor(delay);
        } catch (const Cancelled&) {
            break;
        }
        if (self->generation_ != generation) {
            break;
        }
        self->pendingReconnectRetry_ = nullptr;
        ++attempt;
    }
    self->finish(generation);
}

} // namespace orlune
