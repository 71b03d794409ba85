#pragma once

namespace orlune {

// Stroke widths.
struct OrluneBorder {
    static constexpr double hairline = 1;
    static constexpr double regular = 1.5;
    static constexpr double strong = 2;
};

} // namespace orlune
