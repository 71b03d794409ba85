#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace orlune {

// The most recent input levels and a running count of how many arrived. Written from the audio
// thread, read from the main thread and the capture-health monitor; every operation holds the
// object's lock for its whole duration, so a snapshot never sees a half-written history.
class LiveAudioLevel {
public:
    // The process-wide history of capacity 32, created once on first use (thread-safe).
    static LiveAudioLevel& shared();

    // An empty history; a capacity below 1 is raised to 1. The ring is allocated here, once.
    explicit LiveAudioLevel(std::size_t capacity);

    LiveAudioLevel(const LiveAudioLevel&) = delete;
    LiveAudioLevel& operator=(const LiveAudioLevel&) = delete;

    // Records one level, dropping the oldest beyond the capacity. Never allocates, so it is
    // safe on the audio thread; the count wraps around at its limit.
    void ingest(float level);

    // A copy of the history, oldest first.
    std::vector<float> snapshot() const;
    // The same into `into` (cleared first); once `into` holds the capacity it allocates
    // nothing, for readers that sample on every frame.
    void snapshot(std::vector<float>& into) const;

    // Levels received since construction, modulo 2^64; unaffected by `reset`.
    std::uint64_t ingestedCount() const;

    // Empties the history and keeps the count, so it keeps rising across takes.
    void reset();

    std::size_t capacity() const { return ring_.size(); }

private:
    mutable std::mutex lock_;
    std::vector<float> ring_;
    // Index of the oldest level, and how many levels the ring holds.
    std::size_t start_ = 0;
    std::size_t size_ = 0;
    std::uint64_t ingested_ = 0;
};

} // namespace orlune
