#include "Core/Json/JsonCoding.hpp"

#include "Core/Json/JsonObject.hpp"

namespace orlune {

namespace detail {

void throwWrongKind(std::string_view expected, const Json& got) {
    throw JsonDecodingError("Expected " + std::string(expected) + " but found " +
                            std::string(got.type_name()) + ".");
}

void appendMember(Json& object, std::string key, Json value) {
    auto& members = object.get_ref<Json::object_t&>();
    static_cast<Json::object_t::Container&>(members).emplace_back(std::move(key), std::move(value));
}

std::string dumpJson(const Json& json) {
    try {
        return json.dump();
    } catch (const Json::type_error&) {
        // The library's only refusal when writing: a text that is not valid UTF-8.
        throw JsonEncodingError("The data couldn’t be written as JSON: a text isn’t valid "
                                "UTF-8.");
    }
}

} // namespace detail

Uuid JsonCoder<Uuid>::decode(const Json& j) {
    const auto text = JsonCoder<std::string>::decode(j);
    if (const auto id = Uuid::parse(text)) {
        return *id;
    }
    throw JsonDecodingError("Attempted to decode UUID from invalid UUID string.");
}

Duration JsonCoder<Duration>::decode(const Json& j) {
    if (!j.is_array() || j.size() != 2) {
        detail::throwWrongKind("an array of two integers", j);
    }
    const auto high = JsonCoder<std::int64_t>::decode(j[0]);
    const auto low = JsonCoder<std::uint64_t>::decode(j[1]);
    return Duration::fromHighLow(high, low);
}

JsonObjectReader::JsonObjectReader(const Json& json)
    : json_(json) {
    if (!json_.is_object()) {
        detail::throwWrongKind("an object", json_);
    }
}

bool JsonObjectReader::contains(std::string_view key) const {
    return json_.find(key) != json_.end();
}

void JsonObjectReader::throwMissing(std::string_view key) {
    throw JsonDecodingError("No value associated with key \"" + std::string(key) + "\".");
}

void JsonObjectReader::rethrowAt(std::string_view key, const JsonDecodingError& e) {
    throw JsonDecodingError("At key \"" + std::string(key) + "\": " + e.what());
}

} // namespace orlune
