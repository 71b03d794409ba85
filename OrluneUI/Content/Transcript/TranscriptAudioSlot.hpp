#pragma once

#include <filesystem>

class QWidget;

namespace orlune {

// The one place the transcript card gets the player for its recording: the inline
// AudioPlayerView for `file` and `duration` (seconds; a negative one counts as 0).
QWidget* makeTranscriptAudioPlayer(const std::filesystem::path& file, double duration,
                                   QWidget* parent);

} // namespace orlune
