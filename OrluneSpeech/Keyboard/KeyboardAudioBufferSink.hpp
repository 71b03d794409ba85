#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace orlune {

class LiveAudioTap;
class PCMBuffer;

// What the keyboard microphone session shares with the audio thread and its background work:
// what the microphone delivered, whether buffers are still taken in, and the take being
// recorded. One sink per activation. Thread-safe: every operation is one short pass through a
// lock that never calls out while held (writers are finished and files deleted outside it).
class KeyboardAudioBufferSink {
public:
    struct Snapshot {
        std::uint64_t bufferCount = 0;
        // The continuous clock's time of the last buffer, in seconds.
        double lastBufferTime = 0;
        float inputLevel = 0;
        bool operator==(const Snapshot&) const = default;
    };

    struct PendingTake {
        std::filesystem::path url;
        std::shared_ptr<LiveAudioTap> writer;

        // Finishes the writer (discarding a failed take) and deletes the file; ignores every
        // failure, a file that was never written included. Call it only on a detached take.
        void discard() const;
    };

    // Accepting, no take, an all-zero snapshot.
    KeyboardAudioBufferSink() = default;
    KeyboardAudioBufferSink(const KeyboardAudioBufferSink&) = delete;
    KeyboardAudioBufferSink& operator=(const KeyboardAudioBufferSink&) = delete;

    // No buffer is taken in from now on; the level reads 0. A pending take stays attached.
    void stopAccepting();
    // Makes this the take being recorded (an earlier one is dropped unfinished); level 0.
    void attach(std::filesystem::path url, std::shared_ptr<LiveAudioTap> writer);
    // Removes and returns the pending take (none without one); level 0.
    std::optional<PendingTake> detachTake();

    // One captured buffer, on the audio thread: ignored unless accepting; otherwise counted,
    // metered (RMS of the first channel) and handed to the pending take's writer, which copies
    // it. Never blocks beyond the lock.
    void receive(const PCMBuffer& buffer, double time);

    Snapshot snapshot() const;
    bool isAccepting() const;
    bool hasTake() const;

private:
    struct State {
        Snapshot snapshot;
        bool accepting = true;
        std::optional<PendingTake> take;
    };

    mutable std::mutex lock_;
    State state_;
};

} // namespace orlune
