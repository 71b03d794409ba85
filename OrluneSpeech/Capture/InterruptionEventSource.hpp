#pragma once

#include "OrluneSpeech/Capture/InterruptionEvent.hpp"

#include <cstdint>
#include <functional>

namespace orlune {

// Where microphone interruptions come from (on Linux: the recording source being suspended or
// removed). Thread-safe; handlers run on the source's own thread and must not block.
class InterruptionEventSource {
public:
    using Handler = std::function<void(InterruptionEvent)>;

    virtual ~InterruptionEventSource() = default;

    // Delivers every later event to `handler` until removed; returns the registration's token.
    virtual std::uint64_t addObserver(Handler handler) = 0;
    // Ends a registration; once it returns the handler is not running and is never called
    // again. Unknown tokens are ignored.
    virtual void removeObserver(std::uint64_t token) = 0;
};

} // namespace orlune
