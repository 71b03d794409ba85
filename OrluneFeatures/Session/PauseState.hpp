#pragma once

#include "Core/Base/Duration.hpp"
#include "OrluneFeatures/Session/ResumeGate.hpp"

#include <memory>

namespace orlune {

// The pause bookkeeping of a dictation take. `pending` and `restart` are never both set.
struct PauseState {
    // The longest wait for a decision after a user pause.
    Duration limit;
    // A user pause was asked for and the current stream is being stopped for it.
    bool pending = false;
    // A restart of capture was asked for and the current stream is being stopped for it.
    bool restart = false;
    // The take waits in a pause the user asked for (false while waiting after a device
    // interruption).
    bool byYou = false;
    // The decision of the pause being waited out; present only during the wait.
    std::shared_ptr<ResumeGate> gate;

    // A fresh record: the same limit, no flag set, no gate.
    static PauseState fresh(Duration limit) { return PauseState{limit}; }

    // Equal flags, limit and the same gate object.
    bool operator==(const PauseState&) const = default;
};

} // namespace orlune
