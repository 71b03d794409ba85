#pragma once

namespace orlune {

// What decides how long the HUD lingers after a take. All false for a fresh panel.
struct HUDLingerState {
    // The pointer is over the panel.
    bool isHovering = false;
    // The panel is doing work, such as a reshape.
    bool isBusy = false;
    // The pointer has been over the panel since the result appeared.
    bool hasVisited = false;
    // The shown stage is a failure.
    bool isFailure = false;

    bool operator==(const HUDLingerState&) const = default;
};

} // namespace orlune
