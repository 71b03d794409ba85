#pragma once

#include <string>

namespace orlune {

// The audio player's times: the text of a position or length, and the clamping between a
// position and a fraction of the length. Pure; any thread. A value that is not a finite number
// counts as 0 everywhere, so NaN and infinities never reach the arithmetic or the text.
struct AudioTime {
    AudioTime() = delete;

    // "m:ss" below an hour, "h:mm:ss" from an hour, of the seconds clamped below at 0 and rounded
    // to whole seconds, halves away from zero: 0:00, 1:00 for 59.5, 1:01:01 for 3661.
    static std::string format(double seconds);
    // currentTime / duration clamped to 0...1; 0 when the duration is not greater than 0.
    static double progress(double currentTime, double duration);
    // The duration clamped below at 0, times the fraction clamped to 0...1.
    static double seconds(double atProgress, double duration);
    // The value, or 0 when it is NaN or infinite.
    static double finite(double value);
};

} // namespace orlune
