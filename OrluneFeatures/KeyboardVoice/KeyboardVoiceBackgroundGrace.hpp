#pragma once

namespace orlune {

// The keyboard session's background-grace holder: the workspace keeps the application going
// through it while a keyboard session runs in the background. No fields, no operations.
class KeyboardVoiceBackgroundGrace {};

} // namespace orlune
