#pragma once

namespace orlune {

// Decides from a run of levels that somebody has started to make sound. A value; a caller that
// shares one gate between threads guards it with its own lock.
class AcousticPresenceGate {
public:
    struct Configuration {
        // Stores the threshold clamped into 0...1 and `onsetFrames` raised to at least 1.
        Configuration(float threshold, int frames);

        // The level that counts as sound; later assignments are stored unchanged.
        float levelThreshold;
        // How many levels in a row must reach the threshold.
        int onsetFrames;

        bool operator==(const Configuration&) const = default;
    };

    explicit AcousticPresenceGate(Configuration configuration)
        : configuration_(configuration) {}

    // Counts a level at or above the threshold, resets the run otherwise (a NaN level too).
    // Presence latches: once set, further levels change nothing.
    void update(float level);

    const Configuration& configuration() const { return configuration_; }
    int consecutivePresenceFrames() const { return consecutivePresenceFrames_; }
    bool hasPresence() const { return hasPresence_; }

    bool operator==(const AcousticPresenceGate&) const = default;

private:
    Configuration configuration_;
    int consecutivePresenceFrames_ = 0;
    bool hasPresence_ = false;
};

} // namespace orlune
