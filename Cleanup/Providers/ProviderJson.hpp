#pragma once

#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonObject.hpp"

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orlune {

// The answers of online providers are read, never written: their records provide only
//   static T fromJson(const Json&);
// and this makes them usable with JsonObjectReader and the vector coder.
template <class T>
concept JsonAnswerRecord = requires(const Json& j) {
    { T::fromJson(j) } -> std::same_as<T>;
}
&&!JsonRecord<T>;

template <JsonAnswerRecord T>
struct JsonCoder<T> {
    static T decode(const Json& j) { return T::fromJson(j); }
};

// The body of an answer as JSON, or nothing when it is not JSON (invalid UTF-8 included).
inline std::optional<Json> parsedJsonAnswer(std::span<const std::uint8_t> body) {
    Json json = Json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded()) {
        return std::nullopt;
    }
    return json;
}

// A request body: the JSON text as UTF-8 bytes. Text that is not valid UTF-8 is written with
// U+FFFD in its place rather than failing the request.
inline std::vector<std::uint8_t> jsonRequestBody(const Json& json) {
    const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    return {text.begin(), text.end()};
}

} // namespace orlune
