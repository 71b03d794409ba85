#pragma once

#include "OrluneSpeech/Audio/FfmpegHandles.hpp"

namespace orlune::ffmpeg {

// FFmpeg readers and writers over a descriptor we opened, so FFmpeg never opens a file by name
// itself. The descriptor stays the caller's and must outlive the context. Null when out of
// memory.

// Reads and seeks; at the end FFmpeg sees AVERROR_EOF.
CustomIoHandle descriptorReader(int fd);
// Writes (every byte, or an error) and seeks, as a muxer that goes back to fill in sizes needs.
CustomIoHandle descriptorWriter(int fd);

} // namespace orlune::ffmpeg
