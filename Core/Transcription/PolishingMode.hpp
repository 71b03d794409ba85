#pragma once

#include "Core/Base/RawEnum.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <utility>

namespace orlune {

// Where polishing runs: on this device, or through an online provider. Stored by raw value.
enum class PolishingMode {
    onDevice,
    online,
};

template <>
struct EnumTable<PolishingMode> {
    using E = PolishingMode;
    static constexpr std::array cases{
        std::pair{E::onDevice, std::string_view("onDevice")},
        std::pair{E::online, std::string_view("online")},
    };
};

constexpr std::string_view title(PolishingMode mode) {
    return mode == PolishingMode::onDevice ? "On-device" : "API / server";
}

constexpr std::string_view subtitle(PolishingMode mode) {
    return mode == PolishingMode::onDevice ? "Polish on this device, without an API"
                                           : "Use your API key or a local model server";
}

} // namespace orlune

// Hashes the raw value text, consistently with equality.
template <>
struct std::hash<orlune::PolishingMode> {
    std::size_t operator()(orlune::PolishingMode m) const noexcept {
        return std::hash<std::string_view>{}(orlune::rawValue(m));
    }
};
