#pragma once

#include "Core/Async/Continuation.hpp"
#include "Core/Async/Stream.hpp"
#include "OrluneSpeech/Audio/AudioEngine.hpp"
#include "OrluneSpeech/Audio/PCMBuffer.hpp"
#include "OrluneSpeech/Capture/CaptureSignalMonitor.hpp"
#include "OrluneSpeech/Capture/MicInterruptionMonitor.hpp"
#include "OrluneSpeech/Capture/MicTapState.hpp"
#include "OrluneSpeech/Capture/VoiceActivityMeter.hpp"

#include <memory>
#include <mutex>
#include <optional>

namespace orlune {

class LiveAudioLevel;
class LiveAudioTap;
class PreferredAudioInput;

// The microphone capture of one take for the streaming, Moonshine and online engines: opens
// the preferred input and delivers every captured buffer, in the input's own format, to a
// stream; each buffer also feeds the meters and up to two recording writers. Never restarted.
class StreamingAudioCapture {
public:
    // Tap buffer size in frames.
    static constexpr std::uint32_t kTapFrames = 4096;

    // Builds everything; touches no audio hardware. `engine` defaults to PulseAudio; `levels`
    // and `preferred` default to the process-wide instances and must outlive the capture.
    StreamingAudioCapture(std::shared_ptr<LiveAudioTap> audioTap,
                          std::shared_ptr<LiveAudioTap> secondaryAudioTap,
                          std::unique_ptr<AudioEngine> engine = nullptr,
                          LiveAudioLevel* levels = nullptr,
                          const PreferredAudioInput* preferred = nullptr);
    // Stops the engine and removes the tap if the owner did not.
    ~StreamingAudioCapture();
    StreamingAudioCapture(const StreamingAudioCapture&) = delete;
    StreamingAudioCapture& operator=(const StreamingAudioCapture&) = delete;

    // Routes the input, installs the tap, starts the engine and returns the buffer stream
    // (unbounded: the audio thread never waits for the consumer). Throws
    // OrluneError::audioInputProducedNothing when the input reports 0 Hz or an unusable format
    // (nothing is installed then), or the engine's AudioEngineError. Called once.
    Stream<PCMBuffer> start();
    // Ends the capture: stops the engine, removes the tap once, finishes the stream after the
    // buffers already queued and clears the level history. Any thread, any time, repeatable.
    void stop();

    VoiceActivityMeter& voiceMeter() { return voiceMeter_; }
    CaptureSignalMonitor& signal() { return signal_; }
    MicInterruptionMonitor& interruptionMonitor() { return interruptionMonitor_; }

private:
    void onBuffer(const Continuation<PCMBuffer>& continuation, const PCMBuffer& buffer);
    // Ends the buffer stream (a stop, or the microphone lost); idempotent.
    void endBuffers();

    LiveAudioLevel& levels_;
    const PreferredAudioInput& preferred_;
    std::mutex continuationLock_;
    std::optional<Continuation<PCMBuffer>> continuation_;
    std::shared_ptr<LiveAudioTap> audioTap_;
    std::shared_ptr<LiveAudioTap> secondaryAudioTap_;
    MicInterruptionMonitor interruptionMonitor_;
    std::mutex tapLock_;
    MicTapState tapState_;
    VoiceActivityMeter voiceMeter_;
    CaptureSignalMonitor signal_;
    // Last: destroyed first, so no tap runs while the members above go.
    std::unique_ptr<AudioEngine> engine_;
};

} // namespace orlune
