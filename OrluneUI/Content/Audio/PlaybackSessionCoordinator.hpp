#pragma once

#include "OrluneUI/Content/Audio/PlaybackSessionRefCount.hpp"

namespace orlune {

// The process's one count of the audio players that have played and not been stopped since.
// Nothing acts on the count; it is kept so that a later audio-session policy has one place to
// look. GUI thread.
class PlaybackSessionCoordinator {
public:
    // The single instance, made on first use and kept until the process ends.
    static PlaybackSessionCoordinator& shared();

    void claim() { refCount_.increment(); }
    // Does nothing at 0.
    void release() { refCount_.decrement(); }
    const PlaybackSessionRefCount& refCount() const { return refCount_; }

    PlaybackSessionCoordinator(const PlaybackSessionCoordinator&) = delete;
    PlaybackSessionCoordinator& operator=(const PlaybackSessionCoordinator&) = delete;

private:
    PlaybackSessionCoordinator() = default;
    PlaybackSessionRefCount refCount_;
};

} // namespace orlune
