#pragma once

namespace orlune {

// The width class of a container.
enum class OrluneLayoutBand {
    compact,
    regular,
    wide,
};

} // namespace orlune
