#pragma once

#include <filesystem>

class QWidget;

namespace orlune {

// The one place the transcript card gets the player for its recording. It is meant to build
// the library's AudioPlayerView for `file` and `duration` (seconds; a negative one counts as
// 0). Until that player is part of the tree it builds an empty, named slot of the player's
// height ("transcript.audioPlayer"), so that cards lay out as they will with it.
QWidget* makeTranscriptAudioPlayer(const std::filesystem::path& file, double duration,
                                   QWidget* parent);

} // namespace orlune
