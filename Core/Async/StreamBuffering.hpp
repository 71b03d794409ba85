#pragma once

#include <cstddef>
#include <optional>

namespace orlune {

// How a Stream keeps elements that arrive before the consumer asks for them.
class StreamBuffering {
public:
    // Keeps every element.
    static StreamBuffering unbounded() noexcept { return StreamBuffering(std::nullopt); }
    // Keeps the newest `n`, dropping the oldest when full (n == 0 keeps nothing unless the
    // consumer is already waiting).
    static StreamBuffering bufferingNewest(std::size_t n) noexcept { return StreamBuffering(n); }

    std::optional<std::size_t> limit() const noexcept { return limit_; }

private:
    explicit StreamBuffering(std::optional<std::size_t> limit)
        : limit_(limit) {}
    std::optional<std::size_t> limit_;
};

// What Continuation::yield did with an element.
enum class YieldResult {
    enqueued,   // kept (or handed to the waiting consumer)
    dropped,    // the buffer was full: this or the oldest element was dropped
    terminated, // the stream has ended; the element was discarded
};

// Why a stream ended, as reported to onTermination.
enum class StreamTermination {
    finished,  // the producer called finish()
    cancelled, // the consumer stopped early, was destroyed, or its task was cancelled
};

} // namespace orlune
