#pragma once

#include "Core/Base/Duration.hpp"
#include "Core/Services/InterruptionResuming.hpp"
#include "OrluneSpeech/Capture/InterruptionEventSource.hpp"
#include "OrluneSpeech/Capture/InterruptionResumeObservation.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace orlune {

// Waits for a microphone interruption to end and says whether recording may resume: true
// only when an interruption that began has ended with permission to resume, within the
// time-out. Events come from an injected source (on Linux the PulseAudio recording source
// being suspended, resumed or removed); without a source nothing is observed and every wait
// answers false at once. Main thread only.
class AudioSessionInterruptionResume final : public InterruptionResuming {
public:
    using Event = InterruptionEvent;

    explicit AudioSessionInterruptionResume(Duration timeout,
                                            std::shared_ptr<InterruptionEventSource> source = {});
    // Stops observing.
    ~AudioSessionInterruptionResume() override;
    AudioSessionInterruptionResume(const AudioSessionInterruptionResume&) = delete;
    AudioSessionInterruptionResume& operator=(const AudioSessionInterruptionResume&) = delete;

    // Starts a fresh observation (stopping any earlier one).
    void startObserving() override;
    // Ends the registration and retires the observation; a running wait answers false.
    void stopObserving() override;
    Task<bool> waitForResume() override;

    Duration timeout() const { return timeout_; }

private:
    Duration timeout_;
    std::shared_ptr<InterruptionEventSource> source_;
    std::shared_ptr<InterruptionResumeObservation> observation_;
    std::optional<std::uint64_t> observer_;
};

} // namespace orlune
