#pragma once

#include "OrluneData/CloudRecords/CloudRecord.hpp"
#include "OrluneData/CloudRecords/RecordValueSealer.hpp"

#include <string_view>

namespace orlune {

// A record's values as the server stores them: one value, "sealed", the text
//
//   "2." <key id> "." <serial> "." <Base64 of nonce, ciphertext and tag>
//
// sealed by RecordValueSealer with the associated data "orlune.sealed.2", the zone, the record
// type, the record name and the serial, joined by U+0001. The serial is the record's own
// CloudRecord::serialKey value, taken out of the sealed values and put back when they open:
// bound into the associated data, an old sealed value of a record cannot be passed off as a
// newer one, and a value cannot move to another record or zone. The key id
// (RecordValueSealer::keyID) tells a value sealed with another key from a damaged one.
//
// A value of the earlier format (plain Base64, bound to type and name only) still opens, with
// serial 0: a machine that acknowledged any later version refuses it. One that does not open
// counts as sealed with another key, since that format names no key. Pure; any thread.
struct SealedRecordValues {
    SealedRecordValues() = delete;

    static constexpr std::string_view valueKey = "sealed";

    // Replaces the record's values with their sealed form.
    static void seal(const RecordValueSealer& sealer, std::string_view zone, CloudRecord& record);
    // Replaces the sealed form with the values it holds; when they do not open, leaves the
    // record without values and its readability says why. Never throws.
    static void open(const RecordValueSealer& sealer, std::string_view zone, CloudRecord& record);
};

} // namespace orlune
