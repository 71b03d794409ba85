#pragma once

#include "Core/Async/Task.hpp"
#include "OrluneSpeech/Audio/PCMBuffer.hpp"

#include <filesystem>
#include <functional>
#include <string>

namespace orlune {

// One streaming recognizer of the on-device speech-model kit, for one model variant. A
// serialised object: it runs its operations one at a time on its own context, and the model
// manager lends it to one transcription at a time. Operations fail by throwing; the texts of
// the kit's errors are the kit's.
class StreamingRecognizer {
public:
    // What a download-and-load report is about.
    enum class Phase { listingFiles, downloadingFiles, compilingModel };
    // The completed fraction (0...1) of the phase. Called from the kit's download context.
    using ProgressHandler = std::function<void(double fraction, Phase phase)>;
    // The kit's whole current hypothesis, called from the recognizer's context whenever it
    // changes (while decodePending runs).
    using PartialTextHandler = std::function<void(std::string)>;

    struct LoadOptions {
        // The folder the kit downloads the model into and loads it from.
        std::filesystem::path folder;
        // Whether missing files may be downloaded; without it a missing file fails the load.
        bool allowDownload = false;
        ProgressHandler progress;
        // Called with `folder` once the files are in place and before anything is loaded from
        // them; its exception fails downloadAndLoad unchanged.
        std::function<void(const std::filesystem::path&)> verifyBeforeLoading;
    };

    virtual ~StreamingRecognizer() = default;

    // Downloads the variant's missing files (when allowed), checks them and loads them;
    // afterwards the recognizer can transcribe.
    virtual Task<void> downloadAndLoad(LoadOptions options) = 0;
    // Queues one buffer of audio in any PCM format (the kit converts it to 16 kHz mono itself).
    // Throws for audio it cannot take.
    virtual void feed(const PCMBuffer& buffer) = 0;
    // Decodes what was fed; may call the partial-text handler.
    virtual Task<void> decodePending() = 0;
    // Flushes and returns the utterance's final text.
    virtual Task<std::string> finishUtterance() = 0;
    // Clears all decoding state so the next audio starts a new utterance; the loaded model
    // stays. Finishes its work even when the calling task is cancelled.
    virtual Task<void> resetDecoding() = 0;
    // Resets and releases the loaded model; the recognizer is not used afterwards. Never throws
    // and finishes even when the calling task is cancelled.
    virtual Task<void> releaseModels() = 0;
    virtual void setPartialTextHandler(PartialTextHandler handler) = 0;
};

} // namespace orlune
