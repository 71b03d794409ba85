#include "OrluneUI/Content/Transcript/TranscriptAudioSlot.hpp"

#include "OrluneUI/Content/Audio/AudioPlayerView.hpp"

#include <algorithm>

namespace orlune {

QWidget* makeTranscriptAudioPlayer(const std::filesystem::path& file, double duration,
                                   QWidget* parent) {
    return new AudioPlayerView(file, std::max(0.0, duration), parent);
}

} // namespace orlune
