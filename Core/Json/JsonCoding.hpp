#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Base/RawEnum.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/Json/JsonEncodingError.hpp"
#include "Core/Json/JsonParsing.hpp"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orlune {

// JsonCoder<T>::encode(const T&) -> Json and JsonCoder<T>::decode(const Json&) -> T.
// Decoding is strict and throws JsonDecodingError. Records provide
//   Json toJson() const;   static T fromJson(const Json&);
// and are picked up automatically.
template <class T>
struct JsonCoder;

template <class T>
concept JsonRecord = requires(const T& t, const Json& j) {
    { t.toJson() } -> std::same_as<Json>;
    { T::fromJson(j) } -> std::same_as<T>;
};

template <class T>
Json toJson(const T& value) {
    return JsonCoder<T>::encode(value);
}

template <class T>
T fromJson(const Json& json) {
    return JsonCoder<T>::decode(json);
}

// Parses text (see parseJsonText) and decodes it; a syntax error is a JsonDecodingError too.
template <class T>
T decodeJsonText(std::string_view text) {
    return fromJson<T>(parseJsonText(text));
}

namespace detail {
[[noreturn]] void throwWrongKind(std::string_view expected, const Json& got);
// Appends a member to an object whose keys the caller knows to be distinct, without the
// ordered object's walk over its members.
void appendMember(Json& object, std::string key, Json value);
// The compact text of `json`; throws JsonEncodingError when a text in it is not valid UTF-8.
std::string dumpJson(const Json& json);
} // namespace detail

// The compact JSON text of a value, keys in field order. Throws JsonEncodingError when one of
// its texts is not valid UTF-8.
template <class T>
std::string encodeJsonText(const T& value) {
    return detail::dumpJson(toJson(value));
}

template <JsonRecord T>
struct JsonCoder<T> {
    static Json encode(const T& v) { return v.toJson(); }
    static T decode(const Json& j) { return T::fromJson(j); }
};

template <>
struct JsonCoder<bool> {
    static Json encode(bool v) { return v; }
    static bool decode(const Json& j) {
        if (!j.is_boolean()) {
            detail::throwWrongKind("a Boolean", j);
        }
        return j.get<bool>();
    }
};

template <std::integral T>
requires(!std::same_as<T, bool>) struct JsonCoder<T> {
    static Json encode(T v) { return v; }
    static T decode(const Json& j) {
        if (j.is_number_unsigned()) {
            const auto u = j.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                detail::throwWrongKind("an integer in range", j);
            }
            return static_cast<T>(u);
        }
        if (j.is_number_integer()) {
            const auto s = j.get<std::int64_t>();
            if (!std::in_range<T>(s)) {
                detail::throwWrongKind("an integer in range", j);
            }
            return static_cast<T>(s);
        }
        if (j.is_number_float()) {
            // An integral float such as 3.0 reads as 3, as other JSON decoders accept it.
            const double d = j.get<double>();
            if (std::isfinite(d) && std::trunc(d) == d &&
                d >= static_cast<double>(std::numeric_limits<T>::min()) &&
                d < static_cast<double>(std::numeric_limits<T>::max())) {
                return static_cast<T>(d);
            }
        }
        detail::throwWrongKind("an integer", j);
    }
};

template <std::floating_point T>
struct JsonCoder<T> {
    static Json encode(T v) { return v; }
    static T decode(const Json& j) {
        if (!j.is_number()) {
            detail::throwWrongKind("a number", j);
        }
        return j.get<T>();
    }
};

template <>
struct JsonCoder<std::string> {
    static Json encode(const std::string& v) { return v; }
    static std::string decode(const Json& j) {
        if (!j.is_string()) {
            detail::throwWrongKind("a string", j);
        }
        return j.get<std::string>();
    }
};

template <>
struct JsonCoder<Uuid> {
    static Json encode(const Uuid& v) { return v.uuidString(); }
    static Uuid decode(const Json& j);
};

// Seconds since the reference date, as a number.
template <>
struct JsonCoder<Date> {
    static Json encode(const Date& v) { return v.secondsSinceReferenceDate(); }
    static Date decode(const Json& j) {
        return Date::fromSecondsSinceReferenceDate(JsonCoder<double>::decode(j));
    }
};

// [high int64, low uint64] of the attosecond count.
template <>
struct JsonCoder<Duration> {
    static Json encode(const Duration& v) { return Json::array({v.high(), v.low()}); }
    static Duration decode(const Json& j);
};

template <RawEnum E>
struct JsonCoder<E> {
    static Json encode(E v) { return std::string(rawValue(v)); }
    static E decode(const Json& j) {
        const auto raw = JsonCoder<std::string>::decode(j);
        if (const auto v = fromRaw<E>(raw)) {
            return *v;
        }
        throw JsonDecodingError("Cannot initialize enumeration from invalid value \"" + raw +
                                "\".");
    }
};

template <class T>
struct JsonCoder<std::vector<T>> {
    static Json encode(const std::vector<T>& v) {
        Json out = Json::array();
        for (const auto& e : v) {
            out.push_back(JsonCoder<T>::encode(e));
        }
        return out;
    }
    static std::vector<T> decode(const Json& j) {
        if (!j.is_array()) {
            detail::throwWrongKind("an array", j);
        }
        std::vector<T> out;
        out.reserve(j.size());
        for (const auto& e : j) {
            out.push_back(JsonCoder<T>::decode(e));
        }
        return out;
    }
};

// A dictionary with text keys encodes as an object.
template <class T>
struct JsonCoder<std::map<std::string, T>> {
    static Json encode(const std::map<std::string, T>& v) {
        Json out = Json::object();
        for (const auto& [k, e] : v) {
            detail::appendMember(out, k, JsonCoder<T>::encode(e));
        }
        return out;
    }
    static std::map<std::string, T> decode(const Json& j) {
        if (!j.is_object()) {
            detail::throwWrongKind("an object", j);
        }
        std::map<std::string, T> out;
        for (auto it = j.begin(); it != j.end(); ++it) {
            out.emplace(it.key(), JsonCoder<T>::decode(it.value()));
        }
        return out;
    }
};

} // namespace orlune
