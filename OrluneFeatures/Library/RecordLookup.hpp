#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/Records/Snippet.hpp"

#include <optional>
#include <vector>

namespace orlune {

// The id of a library record, whichever way the record exposes it.
template <class Record>
const Uuid& recordID(const Record& record) {
    return record.id;
}
inline const Uuid& recordID(const Snippet& snippet) {
    return snippet.id();
}

// The first record with that id, as a copy; none when the list has no such record.
template <class Record>
std::optional<Record> findRecord(const std::vector<Record>& records, const Uuid& id) {
    for (const Record& record : records) {
        if (recordID(record) == id) {
            return record;
        }
    }
    return std::nullopt;
}

} // namespace orlune
