#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Engines/ReTranscribeResult.hpp"
#include "Core/Services/AudioTranscribing.hpp"
#include "Core/Styles/StylePreset.hpp"
#include "OrluneFeatures/Workspace/CleanupComposing.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// One attempt at a saved dictation with another engine and style: transcribe the recording
// again (or take the saved transcript), polish it, return the result. Nothing is saved. A
// value; copies share the refiner factory and the worker.
struct ReTranscriber {
    // What one attempt works on.
    struct Request {
        // The recording; absent when it is gone.
        std::optional<std::filesystem::path> audio;
        // The dictation's saved raw transcript.
        std::string savedRawText;
        // The option's label and transcriber (empty for the saved transcript).
        std::string label;
        std::shared_ptr<AudioTranscribing> transcriber;
        StylePreset style = StylePreset::standard();
        std::string localeIdentifier;
        std::vector<std::string> vocabulary;
    };

    // A new refiner on every call; callable from any thread.
    CleanupComposing::RefinerFactory makeRefiner;
    // Where transcription and polishing run; null runs them on the awaiting task's executor
    // (the transcribers decode on threads of their own either way).
    Executor* worker = nullptr;

    // The input text is the transcriber's transcript of `audio` when both are present, else the
    // saved raw text unchanged; a new refiner polishes it with the style. A refined text that is
    // blank keeps the input text as the cleaned text. Throws the first error of the transcriber
    // or the refiner (Cancelled when the awaiting task is cancelled); the awaiter resumes on its
    // own executor.
    Task<ReTranscribeResult> run(Request request) const;

private:
    static Task<ReTranscribeResult> attempt(ReTranscriber self, Request request);
};

} // namespace orlune
