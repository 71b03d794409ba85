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
    // The offline NeMo transducer laid out as Parakeet's export, with the same text.
    static std::filesystem::path offlineTransducer();
    // The model in the layout of the runtime's Moonshine configuration, with the same text.
    static std::filesystem::path moonshine();
    // An offline CTC model: the wrong kind for every file of the transducer.
    static std::filesystem::path wrongKind();
    // Encoders (streaming and offline) and a Moonshine preprocessor whose graphs name an
    // operator that does not exist.
    static std::filesystem::path brokenEncoder();
    static std::filesystem::path brokenOfflineEncoder();
    static std::filesystem::path brokenPreprocessor();
    // The text the tiny models give for any speech.
    static constexpr const char* kSpokenText = "orlune";

    // The build folder's runtime, opened as the program opens it.
    static SherpaOnnxRuntime::Opened openRuntime();
    static std::filesystem::path runtimeFolder();

    // Nemotron's export with this host (files and limits as published).
    static SherpaOnnxModelExport exportAt(const std::string& host);
    // `model`'s export, or Moonshine's, with this host.
    static SherpaOnnxModelExport exportOf(StreamingSpeechModel model, const std::string& host);
    static SherpaOnnxModelExport moonshineAt(const std::string& host);
    // Copies the transducer's four files into `folder` with a marker pinning their sizes and
    // digests, as a finished download leaves them.
    static void install(const std::filesystem::path& folder);
    // The same for the offline transducer (as Parakeet's) and the Moonshine model.
    static void installParakeet(const std::filesystem::path& folder);
    static void installMoonshine(const std::filesystem::path& folder);
    // Writes the marker for whatever the export's files in `folder` now are.
    static void pin(const std::filesystem::path& folder);
    static void pin(const std::filesystem::path& folder, const SherpaOnnxModelExport& exported);

private:
    static void copy(const std::filesystem::path& from, const std::filesystem::path& folder,
                     const SherpaOnnxModelExport& exported);
};

} // namespace orlune::testsupport
