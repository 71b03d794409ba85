/*
 * Turns microphone buffers into a stream of AnalyzerInput values. start() opens the stream, picks
 * the input format, makes a converter if needed, and only then installs the tap and starts the
 * engine. From there onBuffer() meters each buffer, passes it to the recording and yields a copy,
 * directly or by way of the conversion queue. stop() and a lost microphone both end the stream
 * through endBuffers().
 */
#include "OrluneSpeech/Capture/AudioEngineCapture.hpp"

#include "Core/Audio/AudioLevelMeter.hpp"
#include "Core/Audio/LiveAudioLevel.hpp"
#include "Core/Audio/PreferredAudioInput.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "OrluneSpeech/Audio/PulseAudioEngine.hpp"
#include "OrluneSpeech/Capture/MicTapSteps.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"

#include <cmath>
#include <utility>

namespace orlune {

// Null arguments select the shared instances. Both are kept as references, so an object passed in
// must outlive the capture.
AudioEngineCapture::AudioEngineCapture(std::shared_ptr<LiveAudioTap> audioTap,
                                       std::unique_ptr<AudioEngine> engine, LiveAudioLevel* levels,
                                       const PreferredAudioInput* preferred)
    : levels_(levels != nullptr ? *levels : LiveAudioLevel::shared())
    , preferred_(preferred != nullptr ? *preferred : PreferredAudioInput::shared())
    , audioTap_(std::move(audioTap))
    , voiceMeter_(levels_)
    , engine_(engine ? std::move(engine) : std::make_unique<PulseAudioEngine>()) {}

AudioEngineCapture::~AudioEngineCapture() {
    // Its registration on the engine goes before the engine does.
    interruptionMonitor_.stop();
    engine_->stop();
    MicTapSteps::removeOnce(*engine_, tapLock_, tapState_);
}

Stream<AnalyzerInput> AudioEngineCapture::start(std::optional<AudioFormat> analyzerFormat) {
    auto [stream, continuation] = Stream<AnalyzerInput>::make(StreamBuffering::unbounded());
    {
        std::lock_guard guard(continuationLock_);
        continuation_ = continuation;
    }
    const AudioFormat format = MicTapSteps::routedInputFormat(*engine_, preferred_);

    // Cleared first, so a format that needs no converter, or for which none can be made, leaves
    // buffers in the microphone's own format.
    converter_.reset();
    if (analyzerFormat && *analyzerFormat != format) {
        if (auto made = PCMBufferConverter::make(format, *analyzerFormat)) {
            converter_ = std::make_shared<PCMBufferConverter>(std::move(*made));
        }
    }

    // The tap keeps its own continuation, so the audio thread never takes continuationLock_.
    engine_->installTap(kTapFrames, format,
                        [this, continuation = continuation](const PCMBuffer& buffer) {
                            onBuffer(continuation, buffer);
                        });
    MicTapSteps::markInstalled(tapLock_, tapState_);
    if (auto* source = dynamic_cast<InterruptionEventSource*>(engine_.get())) {
        // A microphone lost mid-take ends the buffers; the take keeps what it has.
        interruptionMonitor_.watch(*source, [this] { endBuffers(); });
    }
    engine_->start();
    OrluneLog::audio().notice("audio engine running; mic tap live");
    return std::move(stream);
}

void AudioEngineCapture::onBuffer(const Continuation<AnalyzerInput>& continuation,
                                  const PCMBuffer& buffer) {
    // Empty or non-float buffers are not metered or counted by signal_, yet still go on to the
    // recording and the stream.
    if (buffer.frameLength() > 0 && buffer.hasFloatData()) {
        const float level = AudioLevelMeter::rms(buffer.floatChannel(0), buffer.frameLength());
        voiceMeter_.meter(level);
        signal_.observe(level);
    }
    if (audioTap_) {
        audioTap_->append(buffer);
    }
    std::optional<PCMBuffer> copy = PCMBufferConverter::copy(buffer);
    if (!copy) {
        // The engine reuses the buffer's memory, so even this fallback hands out a copy.
        continuation.yield(AnalyzerInput{PCMBuffer(buffer)});
        return;
    }
    if (converter_) {
        // The job shares ownership of the converter, so a later start() can replace converter_
        // while older jobs finish. A failed conversion yields the unconverted copy instead of
        // leaving a gap.
        conversionQueue_.post(
            [converter = converter_, continuation, copied = std::move(*copy)]() mutable {
                std::optional<PCMBuffer> converted = converter->convert(copied);
                continuation.yield(
                    AnalyzerInput{converted ? std::move(*converted) : std::move(copied)});
            });
        return;
    }
    continuation.yield(AnalyzerInput{std::move(*copy)});
}

void AudioEngineCapture::stop() {
    interruptionMonitor_.stop();
    engine_->stop();
    MicTapSteps::removeOnce(*engine_, tapLock_, tapState_);
    // Ended after the engine has stopped and the tap is gone, so whatever the tap yielded directly
    // until then is already in the stream.
    endBuffers();
    levels_.reset();
}

void AudioEngineCapture::endBuffers() {
    std::optional<Continuation<AnalyzerInput>> finishing;
    {
        std::lock_guard guard(continuationLock_);
        // The swap lets one caller take the continuation; a stop() that follows a lost microphone
        // finds it empty and does nothing.
        finishing.swap(continuation_);
    }
    if (finishing) {
        finishing->finish();
    }
}

} // namespace orlune
