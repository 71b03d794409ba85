#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Services/AudioTranscribing.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orlune::sherpatest {

// Runs `task` on the loop until it ends and returns its value (or throws its error).
template <class T>
T await(RunLoopExecutor& loop, Task<T> task) {
    Handle<T> handle = spawn(loop, std::move(task));
    loop.runUntil([&handle] { return handle.done(); });
    return handle.get();
}

// The error's user-facing text, or "" when the task succeeds.
template <class T>
std::string failureOf(RunLoopExecutor& loop, Task<T> task) {
    try {
        await(loop, std::move(task));
        return "";
    } catch (...) {
        return userFacingDescription(std::current_exception());
    }
}

inline Task<bool> granted() {
    co_return true;
}

// What `transcriber` makes of `file` in English, or "error: " and the reason.
inline std::string transcribeFile(RunLoopExecutor& loop, AudioTranscribing& transcriber,
                                  const std::filesystem::path& file) {
    try {
        return await(loop, transcriber.transcribe(file, "en-US", {}));
    } catch (...) {
        return "error: " + userFacingDescription(std::current_exception());
    }
}

// The files the engines' tests read, in `folder`: speech.wav (3 s of speech at 16 kHz),
// stereo.wav (speech at 44.1 kHz, stereo), silence.wav (2 s) and long.wav (45 s of speech:
// three segments for a model read only whole).
inline void writeTestAudio(const std::filesystem::path& folder) {
    using testsupport::SpeechFixtures;
    SpeechFixtures::speechWav("Please write this down, it is a test.", folder / "speech.wav", 16000,
                              1, 3.0);
    SpeechFixtures::speechWav("Another short sentence.", folder / "stereo.wav", 44100, 2);
    ASSERT_EQ(SpeechFixtures::run({"sox", "-n", "-r", "16000", "-c", "1",
                                   (folder / "silence.wav").string(), "trim", "0", "2"}),
              0);
    std::string longText;
    for (int i = 0; i < 12; ++i) {
        longText += "The meeting moved to Thursday at ten in the morning, and the report is due. ";
    }
    SpeechFixtures::speechWav(longText, folder / "long.wav", 16000, 1, 45.0);
}

} // namespace orlune::sherpatest
