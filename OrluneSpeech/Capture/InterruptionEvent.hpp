#pragma once

namespace orlune {

// One change of the microphone's availability during a take: it was taken away (`began`), or
// given back with or without permission to resume (`ended`).
struct InterruptionEvent {
    enum class Kind { ended, began };

    Kind kind = Kind::began;
    // Meaningful for `ended` only.
    bool shouldResume = false;

    static InterruptionEvent began() { return {Kind::began, false}; }
    static InterruptionEvent ended(bool shouldResume) { return {Kind::ended, shouldResume}; }

    bool operator==(const InterruptionEvent&) const = default;
};

} // namespace orlune
