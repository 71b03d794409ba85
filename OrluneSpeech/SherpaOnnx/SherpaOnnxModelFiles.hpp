#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelExport.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizer.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModel.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

class ModelDownloader;

// The ".verified" marker of a complete export folder: the hub revision its files came from and
// each file's size and SHA-256, pinned when it was downloaded ("revision <revision>", then
// "<digest> <size> <name>" per file in the export's order, each line ended).
struct SherpaOnnxModelMarker {
    struct Pin {
        std::string sha256;
        std::int64_t size = 0;
        bool operator==(const Pin&) const = default;
    };
    std::string revision;
    std::map<std::string, Pin> files;

    std::string text(const SherpaOnnxModelExport& model) const;
    // None unless the text is exactly what `text` writes for this export's files.
    static std::optional<SherpaOnnxModelMarker> parse(std::string_view text,
                                                      const SherpaOnnxModelExport& model);
    bool operator==(const SherpaOnnxModelMarker&) const = default;
};

// The export's files on disk: verified against the marker before every load, and installed
// whole (downloaded into a staging folder beside the model folder, each file pinned, the
// marker written, then put in place) or not at all. Refusals name the failing file (the marker's
// name for a missing or foreign marker, the folder's for a folder that is a link) through the
// caller's Refusal; for a streaming model that is StreamingSpeechModelManifest::refusal, which
// the model manager takes for a damaged model. They block while they read or hash.
class SherpaOnnxModelFiles {
public:
    static constexpr const char* kMarkerName = ".verified";
    // The completed fraction of the whole download (0...1), from the downloader's thread.
    using Progress = std::function<void(double)>;
    // The error that refuses the named file.
    using Refusal = std::function<OrluneError(std::string_view file)>;

    SherpaOnnxModelFiles() = delete;

    // StreamingSpeechModelManifest::refusal of `model`.
    static Refusal refusalFor(StreamingSpeechModel model);

    // `folder` is a real folder (not a link) whose marker matches the export and whose files are
    // regular files of the pinned size and digest. Returns the marker; Cancelled while hashing.
    static SherpaOnnxModelMarker verify(const SherpaOnnxModelExport& exported,
                                        const std::filesystem::path& folder, const Refusal& refuse);
    static SherpaOnnxModelMarker verify(StreamingSpeechModel model,
                                        const SherpaOnnxModelExport& exported,
                                        const std::filesystem::path& folder);

    // verify without the digests: the marker matches the export and every file is a regular
    // file of its pinned size. For deciding whether the model is there without reading it all.
    static bool isInstalled(const SherpaOnnxModelExport& exported,
                            const std::filesystem::path& folder);

    // Downloads every file of the export into a new "staging-<UUID>" folder beside `folder`
    // (removing those that interrupted installs left), each at most fileLimitBytes and exactly
    // the size the hub states, checked against the digest the hub reports (recorded as hashed
    // when it reports none), then writes the marker and replaces whatever is at `folder` with
    // it. The staging folder is gone on every exit. Progress is told against the export's
    // downloadBytes. Fails with the refusal naming the file, URLError for the transfer, the file
    // system's errors, and Cancelled.
    static Task<void> install(SherpaOnnxModelExport exported,
                              std::shared_ptr<ModelDownloader> downloader,
                              std::filesystem::path folder, Progress progress, Refusal refuse);

    // What a transducer recognizer's load does before the runtime gets the files: the folder
    // verified against its marker (when that fails and the options allow a download, the export
    // installed afresh, told as the listing and then the downloading phase, and verified
    // again; without the permission, the refusal), the options' own check, the structure check
    // of the export's layout (SherpaOnnxTransducerCheck), then the compiling phase told.
    static Task<void> prepareTransducer(StreamingSpeechModel model, SherpaOnnxModelExport exported,
                                        std::shared_ptr<ModelDownloader> downloader,
                                        StreamingRecognizer::LoadOptions options);

    // Writes the marker into `folder` atomically.
    static void writeMarker(const std::filesystem::path& folder,
                            const SherpaOnnxModelExport& exported,
                            const SherpaOnnxModelMarker& marker);
};

} // namespace orlune
