#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/NoteSync/NoteSyncError.hpp"
#include "Core/NoteSync/RemoteNoteRecord.hpp"

#include <string>
#include <variant>

namespace orlune {

// What became of one write.
class CloudNoteWriteResult {
public:
    // `version` is the record's new change tag, "deleted" for a deletion.
    struct Saved {
        Uuid noteID;
        std::string version;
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

    static CloudNoteWriteResult saved(Uuid id, std::string version) {
        return CloudNoteWriteResult(Saved{id, std::move(version)});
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
