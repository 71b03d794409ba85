#pragma once

#include "OrluneSpeech/Audio/PCMBuffer.hpp"
#include "OrluneSpeech/Keyboard/KeyboardAudioBufferSink.hpp"
#include "OrluneSpeech/Keyboard/KeyboardMicrophoneDriving.hpp"

#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

namespace orlune::testsupport {

// A buffer of `frames` frames of a tone of amplitude `amplitude` at 48 kHz mono.
inline PCMBuffer toneBuffer(std::uint32_t frames, float amplitude = 0.1F) {
    auto buffer = PCMBuffer::make(AudioFormat::float32(48000, 1), frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        buffer->floatChannel(0)[i] = amplitude * static_cast<float>(std::sin(0.05 * i));
    }
    return std::move(*buffer);
}

// A microphone the test plays: it keeps each start's target and delivers what the test says.
class ScriptedDriver final : public KeyboardMicrophoneDriving {
public:
    void start(Target target) override {
        ++starts;
        if (startError) {
            std::rethrow_exception(startError);
        }
        targets.push_back(std::move(target));
    }
    void stop() override { ++stops; }

    // `count` buffers of 0.1 s to the latest start's sink.
    void deliver(int count, float amplitude = 0.1F) {
        for (int i = 0; i < count; ++i) {
            targets.back().sink->receive(toneBuffer(4800, amplitude), ++clock);
        }
    }

    int starts = 0;
    int stops = 0;
    std::exception_ptr startError;
    std::vector<Target> targets;
    double clock = 0;
};

// The regular files directly in `folder`, hidden ones included.
inline std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        files.push_back(entry.path());
    }
    return files;
}

} // namespace orlune::testsupport
