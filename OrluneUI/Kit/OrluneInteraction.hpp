#pragma once

namespace orlune {

struct OrluneInteraction {
    // The scale of a control while it is pressed.
    static constexpr double pressedScale = 0.97;
};

} // namespace orlune
