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
    std::string recordType;
    std::string recordName;
    // Assigned by the service on every save; absent on a record that was never saved.
    std::optional<std::string> changeTag;
    // The values that only the client can read (sealed before they leave the machine).
    std::map<std::string, CloudRecordValue> encryptedValues;
    // Set by the client when the stored values could not be opened (another key, damage).
    bool valuesUnreadable = false;

    // {"title":{"s":…},"createdAt":{"d":…},"pinned":{"i":…}}: the values as stored.
    static std::string encodeValues(const std::map<std::string, CloudRecordValue>& values);
    // Throws JsonDecodingError for anything else.
    static std::map<std::string, CloudRecordValue> decodeValues(const std::string& text);

    bool operator==(const CloudRecord&) const = default;
};

} // namespace orlune
