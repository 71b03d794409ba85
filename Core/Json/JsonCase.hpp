#pragma once

#include "Core/Json/JsonObject.hpp"

#include <cstddef>
#include <span>
#include <string_view>

namespace orlune {

// One case of an enumeration with payloads, coded as an object whose single key names the case
// over an object holding the case's payload.
struct JsonCase {
    std::size_t index; // into the names it was read against
    JsonObjectReader payload;
};

// Reads `json` as one of `names` (other keys are ignored). Throws JsonDecodingError "Invalid
// number of keys found, expected one." unless exactly one name is present, and "<name>: expected
// an object" when that name's value is not an object.
JsonCase readJsonCase(const Json& json, std::span<const std::string_view> names);

} // namespace orlune
