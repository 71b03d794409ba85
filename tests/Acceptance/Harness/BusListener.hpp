#pragma once

#include "tests/Acceptance/Harness/Accessible.hpp"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orlune::acceptance {

// One event the accessibility bus carried, as a program listening on the bus got it.
struct BusEvent {
    // "object:text-changed:insert", "object:state-changed:focused", "focus:"...
    std::string type;
    int detail1 = 0;
    int detail2 = 0;
    // The event's data when it is a text: what a text change inserted or removed.
    std::string text;
    // Its source, as events() reads it (never while the events arrive).
    Element source;
    Role sourceRole;
    std::string sourceName;

    // One line: type, source, details and text.
    std::string describe() const;
};

// Listens, from construction to destruction, to every event one application puts on the
// accessibility bus (object:, window: and focus: events), as any other program on the bus can:
// a screen reader, or one that should not see a secret. Events arrive while Qt's loop runs (the
// waits of the harness run it); nothing is asked of the application while they arrive, so a
// wait for an event also serves a paste the application asks this process for meanwhile.
class BusListener {
public:
    explicit BusListener(pid_t pid);
    ~BusListener();
    BusListener(const BusListener&) = delete;
    BusListener& operator=(const BusListener&) = delete;

    // Whether the listener is registered with the bus.
    bool listening() const;
    // How many events arrived so far.
    std::size_t count() const;
    // Every event so far with its source's role and name, read from the application now.
    std::vector<BusEvent> events() const;
    void clear();
    // Runs Qt's loop until an event from the `from`th on matches or `timeout` passes. `match`
    // sees the type, details and text only: nothing is read from the application meanwhile.
    bool waitFor(const std::function<bool(const BusEvent&)>& match, std::size_t from = 0,
                 std::chrono::milliseconds timeout = 30s) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace orlune::acceptance
