#pragma once

namespace orlune {

// Stacking values for layered content, ascending.
struct OrluneLayer {
    static constexpr double base = 0;
    static constexpr double raised = 10;
    static constexpr double overlay = 20;
    static constexpr double banner = 40;
    static constexpr double toast = 50;
    static constexpr double modal = 60;
};

} // namespace orlune
