#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Services/DateProviding.hpp"

#include <chrono>

namespace orlune::testsupport {

// Dates that follow an executor's (virtual) clock, from a fixed starting date.
class VirtualClock final : public DateProviding {
public:
    explicit VirtualClock(const Executor& executor, double startSeconds = 760'000'000)
        : executor_(&executor)
        , start_(startSeconds) {}

    Date now() const override {
        const double elapsed =
            std::chrono::duration<double>(executor_->now().time_since_epoch()).count();
        return Date::fromSecondsSinceReferenceDate(start_ + elapsed);
    }

private:
    const Executor* executor_;
    double start_;
};

} // namespace orlune::testsupport
