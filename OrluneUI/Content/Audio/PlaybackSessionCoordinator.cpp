#include "OrluneUI/Content/Audio/PlaybackSessionCoordinator.hpp"

namespace orlune {

PlaybackSessionCoordinator& PlaybackSessionCoordinator::shared() {
    static PlaybackSessionCoordinator instance;
    return instance;
}

} // namespace orlune
