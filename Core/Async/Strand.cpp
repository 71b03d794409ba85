#include "Core/Async/Strand.hpp"

#include <deque>
#include <mutex>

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
        bool schedule = false;
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
            if (!scheduled) {
                scheduled = true;
                schedule = true;
            }
        }
        if (schedule) {
            underlying.post([self = shared_from_this()] { self->drain(); });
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

    Executor& underlying;
    std::mutex mutex;
    std::deque<Job> jobs;
    bool scheduled = false;
};

Strand::Strand(Executor& underlying)
    : state_(std::make_shared<State>(underlying)) {}

Strand::~Strand() = default;

void Strand::post(Job job) {
    state_->post(std::move(job));
}

void Strand::postAt(TimePoint when, Job job) {
    state_->underlying.postAt(when, [state = state_, job = std::move(job)] { state->post(job); });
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
