#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Engines/ModelAvailability.hpp"
#include "OrluneSpeech/Streaming/SpeechModelStateBroadcaster.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizer.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModel.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManifest.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orlune {

class StreamingRecognizerKit;
class StreamingSpeechModelFiles;

// Owns one streaming speech model for the process: downloads and loads it through the kit,
// reports the preparation as a State, keeps the loaded recognizer and lends it to one
// transcription at a time.
//
// - prepare: overlapping calls join one preparation; each caller's onState gets the state
//   current when it joined and then every state of that preparation. Nothing is downloaded
//   unless the caller says the user consented (allowDownload). The folder is checked against
//   the manifest before the kit loads it; a load that fails because files are missing or
//   damaged deletes the folder and downloads it once more (only with consent).
// - withDecoder: exclusive use of the loaded recognizer, freshly reset, released afterwards.
// - unload: forgets the recognizer and any running preparation; work started before it is
//   stale and ends with Cancelled.
//
// Held by std::shared_ptr; every member may be called from any thread. Its work runs on the
// callers' executors; fields are guarded by one lock that is never held across an await.
class StreamingSpeechModelManager
    : public std::enable_shared_from_this<StreamingSpeechModelManager> {
public:
    using State = ModelAvailability::Lifecycle;
    using Recognizer = std::shared_ptr<StreamingRecognizer>;
    using StateHandler = std::function<void(const State&)>;
    using Body = std::function<Task<std::string>(Recognizer)>;

    static constexpr const char* kBusyReason = "Another transcription is still running.";
    static constexpr const char* kStoppingReason = "The speech model is still stopping.";

    struct Parts {
        StreamingSpeechModel model = StreamingSpeechModel::nemotron;
        std::shared_ptr<StreamingRecognizerKit> kit;
        // Defaults to StreamingSpeechModelFiles::shared().
        StreamingSpeechModelFiles* files = nullptr;
        // Defaults to StreamingSpeechModelManifest::standard(model).
        std::optional<StreamingSpeechModelManifest> manifest;
    };

    struct PrepareOptions {
        // The user agreed to download the model: missing files may be fetched and a damaged
        // folder replaced. Without it only a model already on disk is loaded.
        bool allowDownload = false;
    };

    static std::shared_ptr<StreamingSpeechModelManager> make(Parts parts);

    StreamingSpeechModel model() const { return model_; }
    // The state set by the last transition; idle at first.
    State state() const;
    // The loaded recognizer, if any.
    Recognizer currentRecognizer() const;
    // Whether the model can serve without a download: loaded, or its folder passes the manifest
    // that loads are checked against and holds the kit's record of a complete download. Blocks
    // while it reads the folder (never the whole model).
    bool isInstalled() const;

    // Returns the loaded recognizer, preparing it first when needed; onState (may be empty)
    // receives `ready` once for a loaded model, else the states of the preparation it joins.
    // Throws OrluneError::transcriberUnavailable: the kit's reason when it cannot run here
    // (state failed with it, before anything else), "The speech model is still stopping." while
    // a transcription releases an unloaded recognizer, "<name> is not downloaded yet. Download
    // it in Settings." when files are missing and downloading is not allowed (no state change),
    // or the kit's error (state failed); Cancelled after an unload. The preparation itself is
    // not cancelled with the caller.
    Task<Recognizer> prepare(PrepareOptions options, StateHandler onState = {});

    // Runs `body` with exclusive use of the loaded recognizer, reset before and after, and
    // returns its result. Throws OrluneError::transcriberUnavailable "Another transcription is
    // still running." or "<name> is not ready yet." without running the body; Cancelled when
    // the task is cancelled or the model was unloaded meanwhile; the body's error when the
    // release succeeded, else the release's. A failed reset at the release drops the model
    // (state failed).
    Task<std::string> withDecoder(Body body);

    // withDecoder with a body that does nothing; failures are ignored.
    Task<void> resetRecognizer();
    // Forgets the recognizer and any running preparation; state idle (not published). A
    // recognizer still lent out is released by its transcription.
    Task<void> unload();

    // Observers of the running preparation (for tests of their lifetime).
    std::size_t observerCount() const { return broadcaster_.count(); }
    // Whether the recognizer is lent out.
    bool isDecoderInUse() const;

    // Whether a load failure means missing or damaged files, from the error's texts.
    static bool isDamagedModelError(const std::exception_ptr& error);
    // The error's user-facing text, cut to 140 characters and "..." when longer.
    static std::string failureText(const std::exception_ptr& error);
    // The log form of a state: "downloading(0.5)", "downloading(nil)", "failed(text)", "ready".
    static std::string describe(const State& state);

private:
    explicit StreamingSpeechModelManager(Parts parts);

    struct InFlight {
        Handle<Recognizer> handle;
    };

    static Task<Recognizer> prepare(std::shared_ptr<StreamingSpeechModelManager> self,
                                    PrepareOptions options, StateHandler onState);
    static Task<Recognizer> runPreparation(std::shared_ptr<StreamingSpeechModelManager> self,
                                           std::uint64_t generation, bool downloaded,
                                           bool allowDownload);
    static Task<Recognizer> load(std::shared_ptr<StreamingSpeechModelManager> self,
                                 std::uint64_t generation, bool allowDownload);
    static Task<std::string> withDecoder(std::shared_ptr<StreamingSpeechModelManager> self,
                                         Body body);
    static Task<void> releaseDecoder(std::shared_ptr<StreamingSpeechModelManager> self,
                                     Recognizer recognizer, std::uint64_t generation);
    static Task<void> unload(std::shared_ptr<StreamingSpeechModelManager> self);
    static Task<void> resetQuietly(std::shared_ptr<StreamingSpeechModelManager> self);

    void transition(const State& state);
    void removeDownloadedModel();
    bool isCurrent(std::uint64_t generation) const;

    const StreamingSpeechModel model_;
    std::shared_ptr<StreamingRecognizerKit> kit_;
    StreamingSpeechModelFiles& files_;
    StreamingSpeechModelManifest manifest_;

    mutable std::mutex lock_;
    Recognizer recognizer_;
    std::optional<InFlight> inFlight_;
    State state_ = State::idle();
    SpeechModelStateBroadcaster broadcaster_;
    std::uint64_t generation_ = 0;
    bool decoderInUse_ = false;
};

} // namespace orlune
