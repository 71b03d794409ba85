#pragma once

#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelExport.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxRuntime.hpp"

#include <filesystem>
#include <string>

namespace orlune::testsupport {

// The models tests/Support/SherpaOnnx/make_tiny_models.py made at build time, and the build's
// copy of the speech runtime.
struct TinySpeechModels {
    TinySpeechModels() = delete;

    // The streaming NeMo transducer laid out as Nemotron's export: any speech decodes to
    // "orlune", silence to nothing.
    static std::filesystem::path transducer();
    // An offline CTC model: the wrong kind for every file of the transducer.
    static std::filesystem::path wrongKind();
    // An encoder whose graph names an operator that does not exist.
    static std::filesystem::path brokenEncoder();
    // The text the transducer gives for any speech.
    static constexpr const char* kSpokenText = "orlune";

    // The build folder's runtime, opened as the program opens it.
    static SherpaOnnxRuntime::Opened openRuntime();
    static std::filesystem::path runtimeFolder();

    // Nemotron's export with this host (files and limits as published).
    static SherpaOnnxModelExport exportAt(const std::string& host);
    // Copies the transducer's four files into `folder` with a marker pinning their sizes and
    // digests, as a finished download leaves them.
    static void install(const std::filesystem::path& folder);
    // Writes the marker for whatever the export's files in `folder` now are.
    static void pin(const std::filesystem::path& folder);
};

} // namespace orlune::testsupport
