#pragma once

#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Task.hpp"

#include <memory>
#include <mutex>
#include <optional>

namespace orlune {

// A one-shot yes/no decision that ends a pause: the first `resolve` fixes the outcome and wakes
// the waiter; later calls change nothing. The only object of a take touched from several
// threads (the session resolves it on the main executor, a cancelled waiter from anywhere), so
// the check-and-set of the outcome and the hand-over to the waiter are one step under a lock,
// and the waiter is woken outside it. Make it with std::make_shared.
class ResumeGate : public std::enable_shared_from_this<ResumeGate> {
public:
    // Returns the outcome once the gate is resolved (at once when it already is). Cancelling
    // the waiting task resolves the gate with false. One waiter at a time: a second wait while
    // one is suspended answers false at once and leaves the gate as it is. Any executor.
    Task<bool> wait();
    // Fixes the outcome on the first call and wakes the waiter; ignored afterwards. Any thread.
    void resolve(bool outcome);
    // The fixed outcome; none before the first resolve.
    std::optional<bool> outcome() const;

private:
    static Task<bool> waitFor(std::shared_ptr<ResumeGate> gate);

    mutable std::mutex lock_;
    std::optional<CompletionSource<bool>> waiter_;
    std::optional<bool> outcome_;
};

} // namespace orlune
