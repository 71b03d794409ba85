#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/NoteSync/NoteSyncError.hpp"
#include "Core/NoteSync/RemoteNoteRecord.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace orlune {

// What became of one write.
class CloudNoteWriteResult {
public:
    // `version` is the record's new change tag ("deleted" for a deletion of a note the server
    // did not hold), `serial` the serial it was sealed with.
    struct Saved {
        Uuid noteID;
        std::string version;
        std::int64_t serial = 0;
        bool operator==(const Saved&) const = default;
    };
    // The server holds another version than expected: what it holds.
    struct ServerRecordChanged {
        RemoteNoteRecord record;
        bool operator==(const ServerRecordChanged&) const = default;
    };
    struct Failed {
        Uuid noteID;
        NoteSyncError error;
        bool operator==(const Failed&) const = default;
    };
    using Value = std::variant<Saved, ServerRecordChanged, Failed>;

    static CloudNoteWriteResult saved(Uuid id, std::string version, std::int64_t serial = 0) {
        return CloudNoteWriteResult(Saved{id, std::move(version), serial});
    }
    static CloudNoteWriteResult serverRecordChanged(RemoteNoteRecord record) {
        return CloudNoteWriteResult(ServerRecordChanged{std::move(record)});
    }
    static CloudNoteWriteResult failed(Uuid id, NoteSyncError error) {
        return CloudNoteWriteResult(Failed{id, std::move(error)});
    }

    const Value& value() const { return value_; }
    bool operator==(const CloudNoteWriteResult&) const = default;

private:
    explicit CloudNoteWriteResult(Value value)
        : value_(std::move(value)) {}
    Value value_;
};

} // namespace orlune
