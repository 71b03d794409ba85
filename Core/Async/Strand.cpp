#include "Core/Async/Strand.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace orlune {

namespace {
// Runs at most this many jobs before giving the underlying executor back, so one busy strand
// cannot starve the other work there.
constexpr int kBatch = 64;
} // namespace

struct Strand::State : std::enable_shared_from_this<Strand::State> {
    explicit State(Executor& e)
        : underlying(e) {}

    static const State*& current() {
        thread_local const State* state = nullptr;
        return state;
    }

    void post(Job job) {
        std::unique_lock lock(mutex);
        jobs.push_back(std::move(job));
        scheduleLocked(lock);
    }

    TimerKey postAt(TimePoint when, Job job) {
        std::lock_guard lock(mutex);
        const TimerKey key{when, nextSeq++};
        timers.emplace(std::pair{key.when, key.sequence}, std::move(job));
        rearmLocked();
        return key;
    }

    bool cancel(TimerKey key) {
        Job removed; // destroyed after the lock is released
        std::lock_guard lock(mutex);
        const auto it = timers.find(std::pair{key.when, key.sequence});
        if (it == timers.end()) {
            return false;
        }
        removed = std::move(it->second);
        timers.erase(it);
        rearmLocked();
        return true;
    }

    // The underlying executor's wake-up number `generation` fired.
    void wake(std::uint64_t generation) {
        std::unique_lock lock(mutex);
        if (armed && armed->generation == generation) {
            armed.reset();
        }
        const TimePoint now = underlying.now();
        while (!timers.empty() && timers.begin()->first.first <= now) {
            jobs.push_back(std::move(timers.begin()->second));
            timers.erase(timers.begin());
        }
        rearmLocked();
        if (!jobs.empty()) {
            scheduleLocked(lock);
        }
    }

    void drain() {
        const State* previous = current();
        current() = this;
        for (int i = 0; i < kBatch; ++i) {
            Job job;
            {
                std::lock_guard lock(mutex);
                if (jobs.empty()) {
                    scheduled = false;
                    current() = previous;
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
        current() = previous;
        underlying.post([self = shared_from_this()] { self->drain(); });
    }

    // Keeps exactly one underlying wake-up, at the earliest timer's time. Calls into the
    // underlying executor under this strand's lock: that executor never calls back into the
    // strand while it holds its own.
    void rearmLocked() {
        if (armed && !timers.empty() && armed->when == timers.begin()->first.first) {
            return;
        }
        if (armed) {
            // A wake-up that cannot be withdrawn any more runs, finds its generation stale and
            // moves only what is due.
            underlying.cancelTimer(armed->key);
            armed.reset();
        }
        if (!timers.empty()) {
            const TimePoint earliest = timers.begin()->first.first;
            const std::uint64_t generation = nextGeneration++;
            const TimerKey key = underlying.postAtCancellable(
                earliest, [self = shared_from_this(), generation] { self->wake(generation); });
            armed = Armed{earliest, key, generation};
        }
    }

    void scheduleLocked(std::unique_lock<std::mutex>& lock) {
        if (scheduled) {
            return;
        }
        scheduled = true;
        lock.unlock();
        underlying.post([self = shared_from_this()] { self->drain(); });
    }

    struct Armed {
        TimePoint when;
        TimerKey key;
        std::uint64_t generation;
    };

    Executor& underlying;
    std::mutex mutex;
    std::deque<Job> jobs;
    bool scheduled = false;
    std::map<std::pair<TimePoint, std::uint64_t>, Job> timers;
    std::uint64_t nextSeq = 1;
    std::optional<Armed> armed;
    std::uint64_t nextGeneration = 1;
};

Strand::Strand(Executor& underlying)
    : state_(std::make_shared<State>(underlying)) {}

Strand::~Strand() = default;

void Strand::post(Job job) {
    state_->post(std::move(job));
}

void Strand::postAt(TimePoint when, Job job) {
    state_->postAt(when, std::move(job));
}

Executor::TimerKey Strand::postAtCancellable(TimePoint when, Job job) {
    return state_->postAt(when, std::move(job));
}

bool Strand::cancelTimer(TimerKey key) {
    return state_->cancel(key);
}

Executor::TimePoint Strand::now() const {
    return state_->underlying.now();
}

bool Strand::isCurrent() const {
    return State::current() == state_.get();
}

Executor& Strand::underlying() const {
    return state_->underlying;
}

} // namespace orlune
