#pragma once

#include <exception>
#include <stop_token>

namespace orlune {

// Thrown where a cancelled task stops: sleepFor, checkCancellation, a cancelled Completion.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// True when the task running on this thread has been cancelled (false outside any task).
bool isCancelled() noexcept;
// Throws Cancelled when isCancelled().
void checkCancellation();
// The running task's stop token (an empty token outside any task); hand it to blocking work
// that can stop early.
std::stop_token currentStopToken() noexcept;
// Whether `error` is a Cancelled (a task given up, which is no failure to report).
bool isCancellation(const std::exception_ptr& error) noexcept;

} // namespace orlune
