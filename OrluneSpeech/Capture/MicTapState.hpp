#pragma once

namespace orlune {

// Whether a capture's input tap is installed; read and written only under the capture's tap
// lock, so the tap is removed at most once however often `stop` runs.
struct MicTapState {
    bool isInstalled = false;
    bool operator==(const MicTapState&) const = default;
};

} // namespace orlune
