#pragma once

#include <cstddef>
#include <exception>
#include <string_view>

namespace orlune::detail {

// The runtime's log lines (category "async"), for what it can neither throw nor hand back.
// Every function is thread-safe and never throws.

// A task's error that no one ever read (`role` says what kind of task). Cancellation is normal
// for a task whose result no one wants, and is not logged.
void reportUnobservedError(std::string_view role, const std::exception_ptr& error) noexcept;
// A handler the runtime calls (onCancel, onTermination) threw; the error goes no further.
void reportHandlerFailure(std::string_view handler, const std::exception_ptr& error) noexcept;
// An executor refused a job posted after its shutdown.
void reportRefusedPost(std::string_view executor) noexcept;
// An executor's shutdown dropped `count` queued jobs and timers (silent for none).
void reportDroppedAtShutdown(std::string_view executor, std::size_t count) noexcept;

} // namespace orlune::detail
