#include "OrluneSpeech/Capture/StreamingAudioCapture.hpp"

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

StreamingAudioCapture::StreamingAudioCapture(std::shared_ptr<LiveAudioTap> audioTap,
                                             std::shared_ptr<LiveAudioTap> secondaryAudioTap,
                                             std::unique_ptr<AudioEngine> engine,
                                             LiveAudioLevel* levels,
                                             const PreferredAudioInput* preferred)
    : levels_(levels != nullptr ? *levels : LiveAudioLevel::shared())
    , preferred_(preferred != nullptr ? *preferred : PreferredAudioInput::shared())
    , audioTap_(std::move(audioTap))
    , secondaryAudioTap_(std::move(secondaryAudioTap))
    , voiceMeter_(levels_)
    , engine_(engine ? std::move(engine) : std::make_unique<PulseAudioEngine>()) {}

StreamingAudioCapture::~StreamingAudioCapture() {
    // Its registration on the engine goes before the engine does.
    interruptionMonitor_.stop();
    engine_->stop();
    MicTapSteps::removeOnce(*engine_, tapLock_, tapState_);
}

Stream<PCMBuffer> StreamingAudioCapture::start() {
    auto [stream, continuation] = Stream<PCMBuffer>::make(StreamBuffering::unbounded());
    {
        std::lock_guard guard(continuationLock_);
        continuation_ = continuation;
    }
    const AudioFormat format = MicTapSteps::routedInputFormat(*engine_, preferred_);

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

void StreamingAudioCapture::onBuffer(const Continuation<PCMBuffer>& continuation,
                                     const PCMBuffer& buffer) {
    // The engine reuses the buffer's memory once this returns, so the stream gets its own copy.
    continuation.yield(PCMBuffer(buffer));
    if (buffer.frameLength() > 0 && buffer.hasFloatData()) {
        const float level = AudioLevelMeter::rms(buffer.floatChannel(0), buffer.frameLength());
        voiceMeter_.meter(level);
        signal_.observe(level);
    }
    if (audioTap_) {
        audioTap_->append(buffer);
    }
    if (secondaryAudioTap_) {
        secondaryAudioTap_->append(buffer);
    }
}

void StreamingAudioCapture::stop() {
    OrluneLog::audio().notice("stopping mic capture");
    interruptionMonitor_.stop();
    engine_->stop();
    MicTapSteps::removeOnce(*engine_, tapLock_, tapState_);
    endBuffers();
    levels_.reset();
}

void StreamingAudioCapture::endBuffers() {
    std::optional<Continuation<PCMBuffer>> finishing;
    {
        std::lock_guard guard(continuationLock_);
        finishing.swap(continuation_);
    }
    if (finishing) {
        finishing->finish();
    }
}

} // namespace orlune
