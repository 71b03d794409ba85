#pragma once

#include "Core/Styles/StylePreset.hpp"

#include <cstdint>

namespace orlune {

// The undo record of a deleted custom style.
struct DeletedStyle {
    // The style as it was passed to the delete.
    StylePreset preset;
    // Its position (from 0) among the custom styles before the delete.
    std::int64_t index = 0;
    // Whether it was the active style then.
    bool wasActive = false;

    bool operator==(const DeletedStyle&) const = default;
};

} // namespace orlune
