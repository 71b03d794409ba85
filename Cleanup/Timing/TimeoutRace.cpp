/*
 * Reduces a race to its value; failure, timeout and cancellation all become nullopt and cannot be
 * told apart.
 */
#include "Cleanup/Timing/TimeoutRace.hpp"

namespace orlune {

Task<std::optional<std::string>> TimeoutRace::firstResult(Duration timeout,
                                                          Task<std::string> operation) {
    Outcome<std::string> outcome = co_await firstOutcome(timeout, std::move(operation));
    co_return outcome.value();
}

} // namespace orlune
