#pragma once

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Task.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <vector>

namespace orlune {

namespace detail {
struct RaceState {
    std::stop_source source;
    std::mutex mutex;
    std::optional<std::size_t> winner;

    void finished(std::size_t index) {
        {
            std::lock_guard lock(mutex);
            if (winner) {
                return;
            }
            winner = index;
        }
        source.request_stop();
    }
};

struct RaceLink {
    std::stop_source* source;
    void operator()() const noexcept { source->request_stop(); }
};
} // namespace detail

// Runs every task at once on the current executor and returns the result of the first to
// finish: its value, or its exception rethrown. The others are then cancelled and awaited, so
// none outlives the race. Cancelling the awaiting task cancels them all. Throws
// std::invalid_argument for an empty list.
template <class T>
Task<T> raceFirst(std::vector<Task<T>> tasks) {
    if (tasks.empty()) {
        throw std::invalid_argument("raceFirst needs at least one task");
    }
    Executor& executor = currentExecutor();
    auto race = std::make_shared<detail::RaceState>();
    std::stop_callback<detail::RaceLink> link(currentStopToken(), detail::RaceLink{&race->source});
    std::vector<Handle<T>> entrants;
    entrants.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        entrants.push_back(detail::spawnLinked(
            executor, std::move(tasks[i]), race->source.get_token(),
            [race, i] { race->finished(i); }, "a race entrant"));
    }
    for (const Handle<T>& entrant : entrants) {
        try {
            co_await entrant;
        } catch (...) {
            // Reported through the winner below, or a loser's cancellation.
        }
    }
    std::size_t winner = 0;
    {
        std::lock_guard lock(race->mutex);
        winner = *race->winner;
    }
    co_return entrants[winner].get();
}

template <class T, class... More>
Task<T> raceFirst(Task<T> first, Task<T> second, More... more) {
    std::vector<Task<T>> tasks;
    tasks.reserve(2 + sizeof...(More));
    tasks.push_back(std::move(first));
    tasks.push_back(std::move(second));
    (tasks.push_back(std::move(more)), ...);
    return raceFirst(std::move(tasks));
}

} // namespace orlune
