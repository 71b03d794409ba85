#pragma once

namespace orlune::ffmpeg {

// Keeps FFmpeg's own log lines ("moov atom not found") off standard error, once for the
// process: every failure reaches the user once, in our words, through the error that the
// reader or writer throws. Called by each piece that opens FFmpeg; any thread.
void quietLibraryLog();

} // namespace orlune::ffmpeg
