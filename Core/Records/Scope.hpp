#pragma once

#include "Core/Base/RawEnum.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <utility>

namespace orlune {

// Whose a custom word or snippet is. JSON form: the raw value.
enum class Scope {
    personal,
    team,
};

template <>
struct EnumTable<Scope> {
    static constexpr std::array cases{
        std::pair{Scope::personal, std::string_view("personal")},
        std::pair{Scope::team, std::string_view("team")},
    };
};

// The picker label: "Personal" or "Team".
constexpr std::string_view displayName(Scope scope) {
    return scope == Scope::personal ? "Personal" : "Team";
}

} // namespace orlune

template <>
struct std::hash<orlune::Scope> {
    std::size_t operator()(orlune::Scope s) const noexcept {
        return std::hash<std::string_view>{}(orlune::rawValue(s));
    }
};
