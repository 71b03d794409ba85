#pragma once

namespace orlune {

// Letter spacing in points for badge texts and section labels.
struct OrluneTracking {
    static constexpr double small = 0.5;
    static constexpr double medium = 0.6;
    static constexpr double large = 0.8;
};

} // namespace orlune
