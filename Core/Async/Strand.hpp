#pragma once

#include "Core/Async/Executor.hpp"

#include <memory>

namespace orlune {

// Runs posted jobs one at a time, in posting order, on an underlying executor (which may be a
// thread pool). Timers are kept by the underlying executor and then queued in order here.
// The underlying executor must outlive the strand; queued jobs survive the Strand object.
class Strand final : public Executor {
public:
    explicit Strand(Executor& underlying);
    ~Strand() override;

    void post(Job job) override;
    void postAt(TimePoint when, Job job) override;
    TimePoint now() const override;
    // True inside a job this strand is running.
    bool isCurrent() const override;

    Executor& underlying() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace orlune
