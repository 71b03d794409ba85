#pragma once

#include "Core/Base/Duration.hpp"
#include "OrluneFeatures/HUD/HUDLingerState.hpp"

#include <optional>

namespace orlune {

// How long the HUD stays after a take before it hides.
struct HUDLingerPolicy {
    // A result nobody touched.
    Duration linger;
    // A result after the pointer visited and left.
    Duration afterLeave;
    // A failure.
    Duration failure;

    // The HUD's own times: 6 s, 3 s after a visit, 4 s for a failure.
    static constexpr HUDLingerPolicy hud() {
        return {Duration::seconds(6), Duration::seconds(3), Duration::seconds(4)};
    }

    // None while the panel is hovered or busy (it must not hide while used); otherwise the
    // failure time for a failure, else the after-leave time once visited, else the linger time.
    std::optional<Duration> delay(const HUDLingerState& state) const {
        if (state.isHovering || state.isBusy) {
            return std::nullopt;
        }
        if (state.isFailure) {
            return failure;
        }
        return state.hasVisited ? afterLeave : linger;
    }

    bool operator==(const HUDLingerPolicy&) const = default;
};

} // namespace orlune
