#pragma once

#include "Core/Services/AudioFileStoring.hpp"
#include "Core/Services/AudioRecording.hpp"

#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace orlune::testsupport {

// A recorder that writes a small stand-in file for each take into a real audio store, so that
// tests can see which takes keep their file.
class ScriptedRecorder final : public AudioRecording {
public:
    explicit ScriptedRecorder(std::shared_ptr<AudioFileStoring> store)
        : store_(std::move(store)) {}

    // The length reported for every take.
    double seconds = 2.5;
    int starts = 0;
    int stopsCalled = 0;
    std::optional<std::string> current;

    Task<void> start(Uuid take) override {
        ++starts;
        if (!current) {
            store_->ensureDirectory();
            current = store_->makeFilename(take);
            std::ofstream(store_->url(*current)) << "audio";
        }
        co_return;
    }
    Task<std::optional<RecordedAudio>> stop() override {
        ++stopsCalled;
        if (!current) {
            co_return std::nullopt;
        }
        const std::string name = *std::exchange(current, std::nullopt);
        co_return RecordedAudio::fromSeconds(name, seconds);
    }

private:
    std::shared_ptr<AudioFileStoring> store_;
};

} // namespace orlune::testsupport
