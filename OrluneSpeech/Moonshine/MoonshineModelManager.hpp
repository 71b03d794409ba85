#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Strand.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelInstaller.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManifest.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelPreparing.hpp"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

class MoonshineLibrary;
class MoonshineStream;
class MoonshineTranscriber;
class MoonshineTranscriptLines;
class ModelDownloader;

// The one owner of the Moonshine library's state: the model folder, the loaded transcriber, the
// live stream and its lines, and the lease that lets one take (a live dictation or a whole file)
// use the model at a time.
//
// A serialised object: every operation runs on the manager's own strand (over the worker it is
// given), one at a time; only a download lets other calls in meanwhile, and they find it
// preparing. Callers resume on their own executors. The order for a live take is beginLease,
// startStream, appendAudio per buffer, finishStream, endLease; for a file beginLease,
// transcribeFile, endLease; endLease on every exit once beginLease succeeded.
//
// Operations that fail with a quoted text throw OrluneError::transcriberUnavailable with it.
// Held by std::shared_ptr.
class MoonshineModelManager final : public MoonshineModelPreparing,
                                    public std::enable_shared_from_this<MoonshineModelManager> {
public:
    static constexpr const char* kStillPreparing = "Moonshine is still preparing.";
    static constexpr const char* kNotPrepared = "Download and prepare Moonshine in Settings first.";
    static constexpr const char* kLeaseHeld = "Moonshine is already transcribing another take.";
    static constexpr const char* kBusy = "Moonshine is busy.";
    static constexpr const char* kTooLong = "Choose audio no longer than 30 minutes.";
    // 30 minutes at 16 kHz.
    static constexpr std::size_t kMaximumFileSamples = 28'800'000;

    struct Parts {
        // MoonshineModelManifest::defaultDirectory() in the application.
        std::filesystem::path directory;
        // None when the library could not be loaded; `libraryUnavailableReason` says why.
        std::shared_ptr<MoonshineLibrary> library;
        std::string libraryUnavailableReason;
        MoonshineModelManifest manifest = MoonshineModelManifest::standard();
        std::shared_ptr<ModelDownloader> downloader;
        // Defaults to DiskSpace::availableCapacity.
        MoonshineModelInstaller::Capacity availableCapacity;
        // Where the model comes from and how its folder is checked; a MoonshineModelInstaller
        // over `manifest`, `downloader` and `availableCapacity` when null.
        std::shared_ptr<MoonshineModelSource> source;
        // The manager's strand runs on it; it must outlive the manager. A worker.
        Executor* executor = nullptr;
    };

    static std::shared_ptr<MoonshineModelManager> make(Parts parts);
    ~MoonshineModelManager() override;

    // Makes the transcriber ready: checks the folder against the manifest and the marker,
    // installs the model when the check fails and downloading is allowed (replacing a folder
    // that exists only when the user asked just now), loads it. Reports ready, notDownloaded,
    // loading, downloading(progress) and failed(reason). Throws "Moonshine is still
    // preparing." (reporting nothing) while another runs, the library's absence, the checks'
    // and the install's reasons, the library's errors, Cancelled.
    Task<void> prepare(PrepareOptions options, StatusHandler onStatus) override;

    // Reserves the model for one take. Throws "Download and prepare Moonshine in Settings
    // first." or "Moonshine is already transcribing another take.", Cancelled.
    Task<Uuid> beginLease();
    // Releases `lease` when it is the current one, with its stream and lines; else nothing.
    Task<void> endLease(Uuid lease);
    // Drops the stream and the transcriber; "Moonshine is busy." while a lease is held or a
    // preparation runs.
    Task<void> unload();
    // Creates, wires and starts the live stream of `lease`. Cancelled for a stale lease.
    Task<void> startStream(Uuid lease);
    // Feeds 16 kHz mono samples and returns the stream's text so far. The stream's error
    // (again on every later call); Cancelled for a stale lease.
    Task<std::string> appendAudio(std::vector<float> samples, Uuid lease);
    // Stops the stream and returns the final text; its final pass's failure is thrown here.
    Task<std::string> finishStream(Uuid lease);
    // The text of a whole file of at most 30 minutes ("Choose audio no longer than 30
    // minutes."), SpeechModelAudioFile's errors, OrluneError::noSpeechDetected without samples.
    Task<std::string> transcribeFile(std::filesystem::path file, Uuid lease);

    const std::filesystem::path& directory() const { return directory_; }
    // Why the engine cannot run here (no library); none when it can.
    std::optional<std::string> unavailableReason() const;
    // The size of the model's download, as the settings show it ("290 MB").
    std::optional<std::string> downloadSizeText() const override;
    // Whether a transcriber is loaded (any thread; for displays and tests).
    bool isLoaded() const { return loaded_.load(); }

private:
    explicit MoonshineModelManager(Parts parts);

    static Task<void> prepare(std::shared_ptr<MoonshineModelManager> self, PrepareOptions options,
                              StatusHandler onStatus);
    static Task<void> runPreparation(std::shared_ptr<MoonshineModelManager> self,
                                     PrepareOptions options, StatusHandler onStatus);
    static Task<Uuid> beginLease(std::shared_ptr<MoonshineModelManager> self);
    static Task<void> endLease(std::shared_ptr<MoonshineModelManager> self, Uuid lease);
    static Task<void> unload(std::shared_ptr<MoonshineModelManager> self);
    static Task<void> startStream(std::shared_ptr<MoonshineModelManager> self, Uuid lease);
    static Task<std::string> appendAudio(std::shared_ptr<MoonshineModelManager> self,
                                         std::vector<float> samples, Uuid lease);
    static Task<std::string> finishStream(std::shared_ptr<MoonshineModelManager> self, Uuid lease);
    static Task<std::string> transcribeFile(std::shared_ptr<MoonshineModelManager> self,
                                            std::filesystem::path file, Uuid lease);

    // On the strand.
    void validateLease(const Uuid& lease) const;
    void loadTranscriber();
    void dropTranscriber();
    std::string linesText() const;

    std::filesystem::path directory_;
    std::shared_ptr<MoonshineLibrary> library_;
    std::string libraryUnavailableReason_;
    std::shared_ptr<MoonshineModelSource> source_;
    Strand strand_;

    // Touched only on the strand.
    std::unique_ptr<MoonshineTranscriber> transcriber_;
    std::unique_ptr<MoonshineStream> stream_;
    std::shared_ptr<MoonshineTranscriptLines> lines_;
    std::optional<Uuid> lease_;
    bool preparing_ = false;
    std::atomic<bool> loaded_{false};
};

} // namespace orlune
