#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/NoteSync/RemoteNoteRecord.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace orlune {

// The server's answer to one pushed change.
class NoteSyncPushResult {
public:
    // Stored; `version` is the record's new server version, `serial` the serial it was sealed
    // with.
    struct Accepted {
        Uuid noteID;
        std::string version;
        std::int64_t serial = 0;
        bool operator==(const Accepted&) const = default;
    };
    // The server holds another version than the change was based on.
    struct Conflict {
        RemoteNoteRecord record;
        bool operator==(const Conflict&) const = default;
    };
    // The server refused this one change; `reason` is readable text.
    struct Rejected {
        Uuid noteID;
        std::string reason;
        bool operator==(const Rejected&) const = default;
    };

    static NoteSyncPushResult accepted(Uuid noteID, std::string version, std::int64_t serial = 0) {
        return NoteSyncPushResult(Accepted{noteID, std::move(version), serial});
    }
    static NoteSyncPushResult conflict(RemoteNoteRecord record) {
        return NoteSyncPushResult(Conflict{std::move(record)});
    }
    static NoteSyncPushResult rejected(Uuid noteID, std::string reason) {
        return NoteSyncPushResult(Rejected{noteID, std::move(reason)});
    }

    const std::variant<Accepted, Conflict, Rejected>& value() const { return value_; }
    Uuid noteID() const;

    bool operator==(const NoteSyncPushResult&) const = default;

private:
    explicit NoteSyncPushResult(std::variant<Accepted, Conflict, Rejected> value)
        : value_(std::move(value)) {}
    std::variant<Accepted, Conflict, Rejected> value_;
};

inline Uuid NoteSyncPushResult::noteID() const {
    return std::visit(
        [](const auto& v) -> Uuid {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Conflict>) {
                return v.record.noteID;
            } else {
                return v.noteID;
            }
        },
        value_);
}

} // namespace orlune
