#pragma once

#include "Core/Records/Scope.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace orlune {

// The all / personal / team filter of the dictionary and snippet lists. Integer raw values
// (its identity); no JSON form.
enum class OrluneAudience {
    all = 0,
    personal = 1,
    team = 2,
};

inline constexpr std::array<OrluneAudience, 3> kAllAudiences{
    OrluneAudience::all, OrluneAudience::personal, OrluneAudience::team};

constexpr int rawValue(OrluneAudience audience) {
    return static_cast<int>(audience);
}

// 0, 1 or 2; nothing for any other integer.
constexpr std::optional<OrluneAudience> audienceFromRaw(int raw) {
    if (raw < 0 || raw > 2) {
        return std::nullopt;
    }
    return static_cast<OrluneAudience>(raw);
}

// "All", "Personal" or "Team".
constexpr std::string_view label(OrluneAudience audience) {
    switch (audience) {
    case OrluneAudience::all:
        return "All";
    case OrluneAudience::personal:
        return "Personal";
    case OrluneAudience::team:
        return "Team";
    }
    return {};
}

// Whether entries of `scope` are shown under the audience.
constexpr bool includes(OrluneAudience audience, Scope scope) {
    switch (audience) {
    case OrluneAudience::all:
        return true;
    case OrluneAudience::personal:
        return scope == Scope::personal;
    case OrluneAudience::team:
        return scope == Scope::team;
    }
    return false;
}

} // namespace orlune
