#pragma once

#include "Core/Async/CompletionSource.hpp"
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
    // stop() waits for `releaseStop()`, as a writer closing its file on a busy disk does.
    bool holdStop = false;

    void releaseStop() {
        if (gate_) {
            std::exchange(gate_, nullptr)->resolve();
        }
    }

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
        if (holdStop) {
            gate_ = std::make_shared<CompletionSource<void>>();
            const std::shared_ptr<CompletionSource<void>> gate = gate_;
            co_await gate->completion();
        }
        if (!current) {
            co_return std::nullopt;
        }
        const std::string name = *std::exchange(current, std::nullopt);
        co_return RecordedAudio::fromSeconds(name, seconds);
    }

private:
    std::shared_ptr<AudioFileStoring> store_;
    std::shared_ptr<CompletionSource<void>> gate_;
};

} // namespace orlune::testsupport
