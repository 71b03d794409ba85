#pragma once

#include "Core/Async/Continuation.hpp"
#include "Core/Async/Stream.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "OrluneSpeech/Audio/AudioEngine.hpp"
#include "OrluneSpeech/Audio/PCMBufferConverter.hpp"
#include "OrluneSpeech/Capture/AnalyzerInput.hpp"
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

// The microphone capture of the system speech engine: as StreamingAudioCapture, but it
// delivers `AnalyzerInput` values, converting each buffer to the engine's format on its own
// serial conversion thread when that format differs from the microphone's (so buffers keep
// their order and the audio thread never converts), and feeds one recording writer.
class AudioEngineCapture {
public:
    static constexpr std::uint32_t kTapFrames = 4096;

    // Touches no audio hardware; defaults as StreamingAudioCapture.
    explicit AudioEngineCapture(std::shared_ptr<LiveAudioTap> audioTap,
                                std::unique_ptr<AudioEngine> engine = nullptr,
                                LiveAudioLevel* levels = nullptr,
                                const PreferredAudioInput* preferred = nullptr);
    ~AudioEngineCapture();
    AudioEngineCapture(const AudioEngineCapture&) = delete;
    AudioEngineCapture& operator=(const AudioEngineCapture&) = delete;

    // Starts capturing; buffers are converted to `analyzerFormat` when it is given, differs
    // from the input's and a converter can be made. Throws as StreamingAudioCapture::start.
    Stream<AnalyzerInput> start(std::optional<AudioFormat> analyzerFormat);
    // As StreamingAudioCapture::stop, without its log line; conversions still queued yield
    // into the finished stream, where they are dropped. Any thread, repeatable.
    void stop();

    VoiceActivityMeter& voiceMeter() { return voiceMeter_; }
    CaptureSignalMonitor& signal() { return signal_; }
    MicInterruptionMonitor& interruptionMonitor() { return interruptionMonitor_; }
    // Whether `start` made a converter.
    bool converts() const { return converter_ != nullptr; }

private:
    void onBuffer(const Continuation<AnalyzerInput>& continuation, const PCMBuffer& buffer);
    // Ends the buffer stream (a stop, or the microphone lost); idempotent.
    void endBuffers();

    LiveAudioLevel& levels_;
    const PreferredAudioInput& preferred_;
    std::mutex continuationLock_;
    std::optional<Continuation<AnalyzerInput>> continuation_;
    // Used only on the conversion thread once `start` has set it.
    std::shared_ptr<PCMBufferConverter> converter_;
    std::shared_ptr<LiveAudioTap> audioTap_;
    MicInterruptionMonitor interruptionMonitor_;
    std::mutex tapLock_;
    MicTapState tapState_;
    VoiceActivityMeter voiceMeter_;
    CaptureSignalMonitor signal_;
    ThreadPool conversionQueue_{1};
    // Last: destroyed first, so no tap runs while the members above go.
    std::unique_ptr<AudioEngine> engine_;
};

} // namespace orlune
