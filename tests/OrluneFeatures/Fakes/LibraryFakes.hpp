#pragma once

#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Records/RecordedAudio.hpp"
#include "Core/Services/AudioFileStoring.hpp"
#include "Core/Services/DateProviding.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orlune::librarytest {

// A clock that says what the test sets.
class FixedClock final : public DateProviding {
public:
    explicit FixedClock(Date start = Date::fromSecondsSinceReferenceDate(800'000'000))
        : now_(start) {}
    Date now() const override { return now_; }
    void set(Date now) { now_ = now; }
    // Moves on from the current setting, so two calls of advance(30) put the clock 60 seconds
    // later.
    void advance(double seconds) { now_ = now_.adding(seconds); }

private:
    Date now_;
};

// An audio folder that only remembers which recordings were removed, and which exist.
class RecordingAudioStore final : public AudioFileStoring {
public:
    // Filled by the test alone: delete_ leaves it untouched, so a removed recording still counts
    // as existing until the test takes it out.
    std::vector<std::string> existing;
    std::vector<std::string> removed;

    std::filesystem::path directory() const override { return "/nonexistent"; }
    bool ensureDirectory() override { return true; }
    std::filesystem::path url(const std::string& filename) const override {
        return directory() / filename;
    }
    std::string makeFilename(const Uuid& take) const override { return take.uuidString() + ".m4a"; }
    bool fileExists(const RecordedAudio& audio) const override {
        for (const std::string& name : existing) {
            if (name == audio.filename) {
                return true;
            }
        }
        return false;
    }
    // Notes each request in order, including repeats and names that were never listed as existing.
    void delete_(const RecordedAudio& audio) override { removed.push_back(audio.filename); }
    std::int64_t removeAll() override { return 0; }
    std::int64_t totalBytes() const override { return 0; }
};

// Runs `task` on `executor` until idle and yields its value.
template <class T>
T run(ManualExecutor& executor, Task<T> task) {
    return runUntilIdle(executor, std::move(task));
}

} // namespace orlune::librarytest
