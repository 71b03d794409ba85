#pragma once

#include "OrluneSpeech/Audio/AudioEngine.hpp"
#include "OrluneSpeech/Audio/AudioEngineError.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// An engine whose sources, format and buffers the test decides. `deliver` reuses one buffer for
// every call, as a real engine reuses its memory.
class FakeAudioEngine final : public AudioEngine {
public:
    struct Log {
        int removeTapCalls = 0;
        std::vector<std::string> routed;
        bool tapInstalled = false;
    };

    FakeAudioEngine(AudioFormat format, std::shared_ptr<Log> log)
        : format_(format)
        , log_(log) {}

    std::vector<AudioSourceInfo> sources() override {
        if (listed) {
            return *listed;
        }
        return {{"mic", 1, "Microphone", false},
                {"speakers.monitor", 2, "Monitor", true},
                {"usb", 3, "USB microphone", false}};
    }
    std::optional<std::string> defaultSourceName() override { return "mic"; }
    void setInputDevice(const std::string& name) override {
        if (name == "speakers.monitor") {
            throw AudioEngineError("output-only device");
        }
        log_->routed.push_back(name);
    }
    AudioFormat inputFormat() override { return format_; }
    void installTap(std::uint32_t, const AudioFormat&, TapBlock block) override {
        block_ = std::move(block);
        log_->tapInstalled = true;
    }
    void removeTap() override {
        ++log_->removeTapCalls;
        block_ = nullptr;
    }
    void start() override {}
    void stop() override {}

    // Fills the reused buffer with `value` and hands it to the tap, then scribbles over it.
    void deliver(std::uint32_t frames, float value) {
        if (!reused_) {
            reused_ = PCMBuffer::make(format_, 4096);
        }
        reused_->setFrameLength(frames);
        for (std::uint32_t c = 0; c < format_.channelCount; ++c) {
            std::fill_n(reused_->floatChannel(c).begin(), frames, value);
        }
        block_(*reused_);
        for (std::uint32_t c = 0; c < format_.channelCount; ++c) {
            std::fill_n(reused_->floatChannel(c).begin(), reused_->frameCapacity(), -1.0F);
        }
    }
    // What sources() answers instead of two microphones and a monitor.
    std::optional<std::vector<AudioSourceInfo>> listed;

    // Hands any buffer to the tap as it is.
    void deliverAsIs(const PCMBuffer& buffer) { block_(buffer); }

private:
    AudioFormat format_;
    std::shared_ptr<Log> log_;
    TapBlock block_;
    std::optional<PCMBuffer> reused_;
};

} // namespace orlune
