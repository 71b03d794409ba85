#pragma once

#include "Core/NoteSync/NoteSyncError.hpp"
#include "Core/NoteSync/NoteSyncTally.hpp"
#include "Core/NoteSync/UnreadableNoteRecord.hpp"

#include <variant>

namespace orlune {

// How one sync run ended.
class NoteSyncOutcome {
public:
    // Completed, though `unreadable` notes may wait, kept aside: the rest went through.
    struct Completed {
        NoteSyncTally tally;
        UnreadableNoteCounts unreadable;
        bool operator==(const Completed&) const = default;
    };
    // Not finished, may be tried again later; `pending` changes still wait.
    struct Deferred {
        int pending = 0;
        NoteSyncError reason;
        bool operator==(const Deferred&) const = default;
    };
    // Stopped on a failure that needs the user; `pausedConsent` when another account was found
    // and sync was switched off.
    struct Stopped {
        NoteSyncError reason;
        bool pausedConsent = false;
        bool operator==(const Stopped&) const = default;
    };
    struct Disabled {
        bool operator==(const Disabled&) const = default;
    };

    static NoteSyncOutcome completed(NoteSyncTally tally, UnreadableNoteCounts unreadable = {}) {
        return NoteSyncOutcome(Completed{tally, unreadable});
    }
    static NoteSyncOutcome deferred(int pending, NoteSyncError reason) {
        return NoteSyncOutcome(Deferred{pending, std::move(reason)});
    }
    static NoteSyncOutcome stopped(NoteSyncError reason, bool pausedConsent) {
        return NoteSyncOutcome(Stopped{std::move(reason), pausedConsent});
    }
    static NoteSyncOutcome disabled() { return NoteSyncOutcome(Disabled{}); }

    bool isCompleted() const { return std::holds_alternative<Completed>(value_); }
    const std::variant<Completed, Deferred, Stopped, Disabled>& value() const { return value_; }

    bool operator==(const NoteSyncOutcome&) const = default;

private:
    explicit NoteSyncOutcome(std::variant<Completed, Deferred, Stopped, Disabled> value)
        : value_(std::move(value)) {}
    std::variant<Completed, Deferred, Stopped, Disabled> value_;
};

} // namespace orlune
