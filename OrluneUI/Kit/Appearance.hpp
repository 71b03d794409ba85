#pragma once

namespace orlune {

// The appearance a control is drawn in. Adaptive colours take their dark value in `dark` and
// their light value otherwise.
enum class Appearance {
    light,
    dark,
};

} // namespace orlune
