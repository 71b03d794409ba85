#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/Async/Task.hpp"
#include "OrluneFeatures/Import/AudioFileImportSummary.hpp"
#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/RecordingCoordinator.hpp"
#include "OrluneFeatures/Workspace/AudioImportComposing.hpp"
#include "OrluneFeatures/Workspace/CaptureFinalizing.hpp"
#include "OrluneFeatures/Workspace/LibraryCardComposing.hpp"
#include "OrluneFeatures/Workspace/OfflineSpeechComposing.hpp"
#include "OrluneFeatures/Workspace/OrluneWorkspace.hpp"
#include "OrluneFeatures/Workspace/ReTranscribeComposing.hpp"
#include "OrluneFeatures/Workspace/RecordingSessionComposing.hpp"
#include "Orlune_Vesk/App/AudioImportStatus.hpp"
#include "Orlune_Vesk/App/WorkspaceFactory.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace orlune {

// The root model of the desktop application: the one workspace, the coordinator that leases
// the sessions of all takes, and the state of an audio-file import. It answers the compositions
// for the shell by handing out the workspace's parts, with two differences: while an import
// runs, a new take gets a transcriber that refuses to record, and the model counts as busy (no
// second import, no import while a take holds its session). Make it with std::make_shared;
// main executor only; lives as long as the application.
class DesktopAppModel final : public RecordingSessionComposing,
                              public AudioImportComposing,
                              public CaptureFinalizing,
                              public OfflineSpeechComposing,
                              public LibraryCardComposing,
                              public ReTranscribeComposing,
                              public std::enable_shared_from_this<DesktopAppModel> {
public:
    // `openSettingsPane` is an event, not a value: each post tells its observers once.
    enum class Property { audioImportStatus, openSettingsPane };

    static constexpr const char* kImportRunning =
        "An audio import is running. Finish it before recording.";
    static constexpr const char* kDefaultLocale = "en-US";

    explicit DesktopAppModel(const WorkspaceFactory::Options& options);
    DesktopAppModel(const DesktopAppModel&) = delete;
    DesktopAppModel& operator=(const DesktopAppModel&) = delete;
    ~DesktopAppModel() override;

    const std::shared_ptr<OrluneWorkspace>& workspace() const { return workspace_; }
    const std::shared_ptr<RecordingCoordinator>& recording() const { return recording_; }

    const AudioImportStatus& audioImportStatus() const { return audioImportStatus_; }
    // An equal value changes nothing and tells no observer.
    void setAudioImportStatus(AudioImportStatus status);
    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // Asks the main window, while it exists, to show its settings pane (the shell's
    // open-settings action posts it once the window is open). Nothing else posts or observes it.
    void postOpenSettingsPane() { observation_.notify(Property::openSettingsPane); }

    // Transcribes, cleans up, saves and files the files, then reloads the history. Refused
    // while busy: (0 imported, every file failed), the status untouched. Never throws.
    Task<AudioFileImportSummary> importAudioFiles(std::vector<std::filesystem::path> urls);
    // Stops the running import before its next file (the one being transcribed ends as its
    // transcriber lets it); the status then tells it was cancelled. Nothing while none runs.
    void cancelImport();
    bool canCancelImport() const { return importRunning_ && !importCancelled_; }

    // "Send again" and "Discard" of the recordings failed uploads keep, over the workspace:
    // what every quick-dictation controller of the application is given.
    QuickDictationController::KeptUploadActions keptUploadActions() const;

    // --- Composition requirements, the workspace's parts ----------------------------------

    const SettingsViewModel& settings() const override { return workspace_->settings(); }
    SettingsViewModel& settings() override { return workspace_->settings(); }
    std::shared_ptr<DictionaryViewModel> dictionary() const override {
        return workspace_->dictionary();
    }
    std::shared_ptr<SnippetsViewModel> snippets() const override { return workspace_->snippets(); }
    std::shared_ptr<StyleViewModel> style() const override { return workspace_->style(); }
    bool systemModelAvailable() const override { return workspace_->systemModelAvailable(); }
    std::shared_ptr<RewriteGenerating> rewriteGenerator() const override {
        return workspace_->rewriteGenerator();
    }
    std::shared_ptr<AudioFileStoring> audioStore() const override {
        return workspace_->audioStore();
    }
    std::shared_ptr<DictationStore> store() const override { return workspace_->store(); }
    std::shared_ptr<DictationStore> takeStore() const override { return workspace_->takeStore(); }
    std::shared_ptr<TakeTranscripts> takeTranscripts() const override {
        return workspace_->takeTranscripts();
    }
    std::shared_ptr<AudioRecording> sessionAudioRecorder() const override {
        return workspace_->sessionAudioRecorder();
    }
    // The refusing transcriber while an import runs, else the workspace's.
    std::shared_ptr<SpeechTranscribing> makeTranscriber() override;
    std::shared_ptr<InterruptionResuming> makeInterruptionResumer() const override;
    std::shared_ptr<HistoryViewModel> history() const override { return workspace_->history(); }
    std::shared_ptr<NotesViewModel> notes() const override { return workspace_->notes(); }
    void willFinalizeCapture() override {}
    // An import runs, or a take holds its session.
    bool isBusy() const override;
    std::shared_ptr<const SystemSpeechRuntime> systemSpeechRuntime() const override {
        return workspace_->systemSpeechRuntime();
    }
    std::shared_ptr<StreamingSpeechModelManager> nemotronModels() const override {
        return workspace_->nemotronModels();
    }
    std::shared_ptr<StreamingSpeechModelManager> parakeetModels() const override {
        return workspace_->parakeetModels();
    }
    std::shared_ptr<MoonshineModelManager> moonshineModels() const override {
        return workspace_->moonshineModels();
    }
    std::uint64_t installedMemory() const override { return workspace_->installedMemory(); }
    std::shared_ptr<const StreamingRecognizerKit> streamingKit() const override {
        return workspace_->streamingKit();
    }

private:
    static Task<AudioFileImportSummary> importRun(std::shared_ptr<DesktopAppModel> self,
                                                  std::vector<std::filesystem::path> urls);
    bool isImporting() const {
        return audioImportStatus_.kind == AudioImportStatus::Kind::importing;
    }

    AudioImportStatus audioImportStatus_;
    // The running import's batch, which cancelImport() stops.
    std::optional<Handle<std::vector<AudioFileImportOutcome>>> importBatch_;
    // An import of this model runs (the status alone may be set by a launch fixture), and
    // whether the user cancelled it.
    bool importRunning_ = false;
    bool importCancelled_ = false;
    std::shared_ptr<OrluneWorkspace> workspace_;
    std::shared_ptr<RecordingCoordinator> recording_;
    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
