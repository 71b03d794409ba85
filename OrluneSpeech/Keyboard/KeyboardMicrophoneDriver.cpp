/*
 * Opens the preferred microphone through an audio engine and forwards its buffers, each stamped
 * with a continuous-clock time, to the target's sink. start first runs stop, builds a new engine,
 * then registers the interruption observer, installs the tap and starts the engine, in that order.
 * A failure on the way is undone with stop and turned into a KeyboardMicrophoneError by asking the
 * engine which sources exist. The observer tokens and tapInstalled_ record what is still to be
 * released, so stop can run after a partial start or twice in a row.
 */
#include "OrluneSpeech/Keyboard/KeyboardMicrophoneDriver.hpp"

#include "Core/Async/ContinuousClock.hpp"
#include "Core/Audio/PreferredAudioInput.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "OrluneSpeech/Audio/PulseAudioEngine.hpp"
#include "OrluneSpeech/Capture/InterruptionEventSource.hpp"
#include "OrluneSpeech/Capture/MicTapSteps.hpp"
#include "OrluneSpeech/Keyboard/KeyboardAudioBufferSink.hpp"
#include "OrluneSpeech/Keyboard/KeyboardMicrophoneError.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace orlune {

namespace {

// At 48 kHz this is about 85 ms of sound per buffer (4096 / 48000).
constexpr std::uint32_t kTapFrames = 4096;

// What is missing when the microphone cannot start. A running sound server always lists the
// monitor of its output, so a list with nothing at all means no server answered.
KeyboardMicrophoneError missingAudio(AudioEngine* engine) {
    if (engine == nullptr) {
        return KeyboardMicrophoneError::noSoundServer();
    }
    std::vector<AudioSourceInfo> sources;
    try {
        sources = engine->sources();
    } catch (const std::exception&) {
        return KeyboardMicrophoneError::noSoundServer();
    }
    if (sources.empty()) {
        return KeyboardMicrophoneError::noSoundServer();
    }
    // With only an output monitor listed the answer is noMicrophone; with a real input listed the
    // cause lies elsewhere, so it is unavailable.
    const bool hasMicrophone = std::any_of(sources.begin(), sources.end(),
                                           [](const AudioSourceInfo& s) { return !s.isMonitor; });
    return hasMicrophone ? KeyboardMicrophoneError::unavailable()
                         : KeyboardMicrophoneError::noMicrophone();
}

double continuousSeconds() {
    return std::chrono::duration<double>(ContinuousClock::now().time_since_epoch()).count();
}

} // namespace

KeyboardMicrophoneDriver::KeyboardMicrophoneDriver()
    : KeyboardMicrophoneDriver([] { return std::make_unique<PulseAudioEngine>(); }) {}

// engine_ is built from the member makeEngine_, as the parameter has been moved from, so
// makeEngine_ must stay declared before engine_.
KeyboardMicrophoneDriver::KeyboardMicrophoneDriver(MakeEngine makeEngine,
                                                   const PreferredAudioInput* preferred)
    : makeEngine_(std::move(makeEngine))
    , preferred_(preferred != nullptr ? preferred : &PreferredAudioInput::shared())
    , engine_(makeEngine_ ? makeEngine_() : nullptr) {}

KeyboardMicrophoneDriver::~KeyboardMicrophoneDriver() = default;

void KeyboardMicrophoneDriver::start(Target target) {
    // Each activation gets an engine of its own: a PulseAudio engine carries one record stream.
    stop();
    engine_ = makeEngine_ ? makeEngine_() : nullptr;
    if (!engine_) {
        OrluneLog::audio().error("Keyboard microphone: no audio engine on this machine");
        throw missingAudio(nullptr);
    }
    try {
        const AudioFormat format = MicTapSteps::routedInputFormat(*engine_, *preferred_);
        if (auto* events = dynamic_cast<InterruptionEventSource*>(engine_.get())) {
            observers_.push_back(
                events->addObserver([onInterrupted = target.onInterrupted](InterruptionEvent e) {
                    // An interruption that ended with shouldResume set is not a loss; one that
                    // began, or ended without it, is.
                    const bool lost = e.kind == InterruptionEvent::Kind::began || !e.shouldResume;
                    if (lost && onInterrupted) {
                        onInterrupted();
                    }
                }));
        }
        engine_->installTap(kTapFrames, format, [sink = target.sink](const PCMBuffer& buffer) {
            sink->receive(buffer, continuousSeconds());
        });
        // Set only once installTap has returned, so that a throw from it does not make stop remove
        // a tap that was never installed.
        tapInstalled_ = true;
        engine_->start();
    } catch (const std::exception& error) {
        OrluneLog::audio().error(std::string("Keyboard microphone could not start: ") +
                                 error.what());
        // stop releases the tap and observers but keeps engine_, which missingAudio then questions
        // about its sources.
        stop();
        throw missingAudio(engine_.get());
    }
    OrluneLog::audio().notice("Keyboard microphone running");
}

void KeyboardMicrophoneDriver::stop() {
    auto* events = dynamic_cast<InterruptionEventSource*>(engine_.get());
    for (const std::uint64_t token : observers_) {
        if (events != nullptr) {
            events->removeObserver(token);
        }
    }
    observers_.clear();
    if (engine_) {
        engine_->stop();
        if (tapInstalled_) {
            engine_->removeTap();
        }
    }
    tapInstalled_ = false;
}

} // namespace orlune
