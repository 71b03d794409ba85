#pragma once

#include "Core/Base/RawEnum.hpp"
#include "Core/Base/Uuid.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace orlune {

// Why a note's server record cannot be read on this machine.
enum class UnreadableNoteReason {
    // Sealed with a note key this machine does not have (another machine's own key, made
    // before the account's key was imported).
    otherKey,
    // Changed, cut short or not a note record at all.
    damaged,
};

template <>
struct EnumTable<UnreadableNoteReason> {
    static constexpr std::array cases{
        std::pair{UnreadableNoteReason::otherKey, std::string_view("otherKey")},
        std::pair{UnreadableNoteReason::damaged, std::string_view("damaged")}};
};

// A note whose server record this machine cannot read now. It is kept aside and asked for again
// by every run, and never holds up the records after it.
struct UnreadableNoteRecord {
    Uuid noteID;
    UnreadableNoteReason reason = UnreadableNoteReason::damaged;

    bool operator==(const UnreadableNoteRecord&) const = default;
};

// How many notes wait, kept aside, and why.
struct UnreadableNoteCounts {
    int otherKey = 0;
    int damaged = 0;

    int total() const { return otherKey + damaged; }
    bool operator==(const UnreadableNoteCounts&) const = default;
};

} // namespace orlune
