#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orlune {

// One audio file loaded for playback on the default output, from the start. Made by an
// AudioFilePlayerOpening; used from one thread (the owner's), never from its own callbacks.
class AudioFilePlayer {
public:
    // The end of playback: the file played to its end (no failure), or the output was lost
    // part-way (why, in words a user can read). Runs on the executor the player was opened
    // with, never after the player is destroyed.
    using FinishHandler = std::function<void(const std::optional<std::string>& failure)>;

    virtual ~AudioFilePlayer() = default;

    // The file's length in seconds; 0 when the file does not say.
    virtual double duration() const = 0;
    // Where playback is, in seconds: what has been heard since the last seek, by the output's
    // clock; it holds still while paused.
    virtual double currentTime() = 0;
    // Moves playback to `seconds` (clamped to the file); playing continues from there. When it
    // cannot (the output is gone) playback ends, reported to the finish handler with why.
    virtual void setCurrentTime(double seconds) = 0;

    // Starts or resumes playback. Throws AudioPlaybackError when it cannot start (the output is
    // gone); the player is then paused.
    virtual void play() = 0;
    // Holds playback where it is; nothing when not playing.
    virtual void pause() = 0;
    // Ends playback and goes back to the start of the file.
    virtual void stop() = 0;

    // Replaces the end-of-playback handler; none by default.
    virtual void setFinishHandler(FinishHandler handler) = 0;
};

} // namespace orlune
