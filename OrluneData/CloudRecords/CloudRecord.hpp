#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Json/Json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace orlune {

// One value of a record: text, a date or an integer.
using CloudRecordValue = std::variant<std::string, Date, std::int64_t>;

// One record of a zone as the record service holds it.
struct CloudRecord {
    // The integer value that counts a record's versions. Its writers set it; the sealing layer
    // binds it into the seal, so an old value cannot pass for a newer one.
    static constexpr const char* serialKey = "serial";

    std::string recordType;
    std::string recordName;
    // Assigned by the service on every save; absent on a record that was never saved.
    std::optional<std::string> changeTag;
    // The values that only the client can read (sealed before they leave the machine).
    std::map<std::string, CloudRecordValue> encryptedValues;
    // Whether the client could open the stored values: sealed with another key than this
    // machine's, or damaged (changed, cut short, too large, not values at all).
    enum class Readability { readable, otherKey, damaged };
    Readability readability = Readability::readable;

    bool valuesUnreadable() const { return readability != Readability::readable; }

    // {"title":{"s":…},"createdAt":{"d":…},"pinned":{"i":…}}: the values as stored.
    static std::string encodeValues(const std::map<std::string, CloudRecordValue>& values);
    // Throws JsonDecodingError for anything else.
    static std::map<std::string, CloudRecordValue> decodeValues(const std::string& text);

    bool operator==(const CloudRecord&) const = default;
};

} // namespace orlune
