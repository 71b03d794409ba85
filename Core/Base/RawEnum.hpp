#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace orlune {

// Enumerations with raw texts. Each enum specialises EnumTable with its cases in declaration
// order:
//
//   template <> struct EnumTable<Scope> {
//       static constexpr std::array cases{std::pair{Scope::personal, std::string_view("personal")},
//                                         std::pair{Scope::team, std::string_view("team")}};
//   };
//
// and gets rawValue, fromRaw (exact, case-sensitive) and allCases from here.
template <class E>
struct EnumTable;

template <class E>
concept RawEnum = requires {
    EnumTable<E>::cases;
};

template <RawEnum E>
constexpr std::string_view rawValue(E e) {
    for (const auto& [value, raw] : EnumTable<E>::cases) {
        if (value == e) {
            return raw;
        }
    }
    return {};
}

template <RawEnum E>
constexpr std::optional<E> fromRaw(std::string_view raw) {
    for (const auto& [value, text] : EnumTable<E>::cases) {
        if (text == raw) {
            return value;
        }
    }
    return std::nullopt;
}

template <RawEnum E>
constexpr auto allCases() {
    std::array<E, EnumTable<E>::cases.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = EnumTable<E>::cases[i].first;
    }
    return out;
}

} // namespace orlune
