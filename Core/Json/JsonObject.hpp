#pragma once

#include "Core/Json/JsonCoding.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// Reads the members of one JSON object strictly: a required key must be present and of the
// right kind; an optional key that is missing or null reads as absent. Unknown keys are ignored.
// Errors name the key.
class JsonObjectReader {
public:
    // Throws JsonDecodingError unless `json` is an object.
    explicit JsonObjectReader(const Json& json);

    bool contains(std::string_view key) const;

    template <class T>
    T required(std::string_view key) const {
        const auto it = json_.find(key);
        if (it == json_.end()) {
            throwMissing(key);
        }
        try {
            return JsonCoder<T>::decode(*it);
        } catch (const JsonDecodingError& e) {
            rethrowAt(key, e);
        }
    }

    template <class T>
    std::optional<T> optional(std::string_view key) const {
        const auto it = json_.find(key);
        if (it == json_.end() || it->is_null()) {
            return std::nullopt;
        }
        try {
            return JsonCoder<T>::decode(*it);
        } catch (const JsonDecodingError& e) {
            rethrowAt(key, e);
        }
    }

    const Json& json() const { return json_; }

private:
    [[noreturn]] static void throwMissing(std::string_view key);
    [[noreturn]] static void rethrowAt(std::string_view key, const JsonDecodingError& e);
    const Json& json_;
};

// Writes the members of one JSON object in call (field) order; an absent optional is left out.
class JsonObjectWriter {
public:
    template <class T>
    JsonObjectWriter& put(std::string_view key, const T& value) {
        json_[std::string(key)] = JsonCoder<T>::encode(value);
        return *this;
    }

    template <class T>
    JsonObjectWriter& put(std::string_view key, const std::optional<T>& value) {
        if (value) {
            put(key, *value);
        }
        return *this;
    }

    Json take() { return std::move(json_); }

private:
    Json json_ = Json::object();
};

} // namespace orlune
