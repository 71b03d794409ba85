#pragma once

#include "Core/Async/Executor.hpp"

#include <memory>

namespace orlune {

// Runs posted jobs one at a time, in posting order, on an underlying executor (which may be a
// thread pool). The strand keeps its own timers, in time then posting order, and asks the
// underlying executor for one wake-up at the earliest; due timers then join its queue in that
// order. The underlying executor must outlive the strand; queued jobs and timers survive the
// Strand object.
class Strand final : public Executor {
public:
    explicit Strand(Executor& underlying);
    ~Strand() override;

    void post(Job job) override;
    void postAt(TimePoint when, Job job) override;
    TimerKey postAtCancellable(TimePoint when, Job job) override;
    bool cancelTimer(TimerKey key) override;
    TimePoint now() const override;
    // True inside a job this strand is running.
    bool isCurrent() const override;

    Executor& underlying() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace orlune
