#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Services/SettingsStore.hpp"
#include "OrluneFeatures/Account/AppleAccountViewModel.hpp"
#include "OrluneFeatures/Library/FoldersViewModel.hpp"
#include "OrluneFeatures/Library/HeldNoteRecordings.hpp"
#include "OrluneFeatures/Workspace/AudioImportComposing.hpp"
#include "OrluneFeatures/Workspace/CaptureFinalizing.hpp"
#include "OrluneFeatures/Workspace/LibraryCardComposing.hpp"
#include "OrluneFeatures/Workspace/OfflineSpeechComposing.hpp"
#include "OrluneFeatures/Workspace/OrluneWorkspaceAdapters.hpp"
#include "OrluneFeatures/Workspace/ReTranscribeComposing.hpp"
#include "OrluneFeatures/Workspace/RecordingSessionComposing.hpp"
#include "OrluneFeatures/Workspace/RewriteModelLifecycle.hpp"
#include "OrluneFeatures/Workspace/SavedAudioSummary.hpp"
#include "OrluneFeatures/Workspace/SpeechEngineProvisioner.hpp"
#include "OrluneFeatures/Workspace/UnsavedTakes.hpp"
#include "OrluneSpeech/Engines/SpeechEngineFactory.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"
#include "OrluneSpeech/System/SystemSpeechAssetManager.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The composition root of the engine: it builds and owns the library models, the settings and
// account models, the three speech-model managers and the system speech assets, the live tap
// with its recorder, the rewrite-model lifecycle and (on first use) the speech provisioner, and
// composes sessions, refiners and the steps after a save from what it owns. A headless program
// runs the application's behaviour on it alone; the desktop shell adds the desktop.
//
//     auto workspace = OrluneWorkspace::make(store, settingsStore, audioStore,
//                                            bootstrap.persistenceDegraded(), adapters);
//     co_await workspace->load({});                  // once; later calls return at once
//     auto session = workspace->makeSession();       // one take
//     Dictation saved = co_await session->start();   // later: session->finish()
//     workspace->finalizeDictation(saved);           // default folder, automatic title
//
// Main executor only (the adapters' platform.main): build it there, call it there. It lives as
// long as its host keeps it; callbacks it installs in its models hold it weakly. Nothing here
// fails: missing settings give their defaults.
class OrluneWorkspace final : public RecordingSessionComposing,
                              public OfflineSpeechComposing,
                              public CaptureFinalizing,
                              public LibraryCardComposing,
                              public AudioImportComposing,
                              public ReTranscribeComposing,
                              public std::enable_shared_from_this<OrluneWorkspace> {
public:
    enum class Property { savedAudioState };

    // What load awaits around its work; each may be empty.
    struct LoadHooks {
        // False: the owner no longer needs the start-up work, which is then skipped for good.
        std::function<Task<bool>()> isStillNeeded;
        std::function<Task<void>()> beforeLibraryLoad;
        std::function<Task<void>()> afterLibraryLoad;
    };

    static constexpr const char* kDegradedLogMessage =
        "The library runs in memory: nothing saved in this session will be kept";

    // Called once per process. A degraded store (the in-memory fallback) is logged under
    // "persistence" and shown through persistenceDegraded(). Throws std::invalid_argument
    // without a store, a settings store, an audio store, the five factories or the workers.
    static std::shared_ptr<OrluneWorkspace> make(std::shared_ptr<DictationStore> store,
                                                 std::shared_ptr<SettingsStore> settingsStore,
                                                 std::shared_ptr<AudioFileStore> audioStore,
                                                 bool persistenceDegraded,
                                                 OrluneWorkspaceAdapters adapters);

    OrluneWorkspace(const OrluneWorkspace&) = delete;
    OrluneWorkspace& operator=(const OrluneWorkspace&) = delete;
    ~OrluneWorkspace() override;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // --- What it owns ---------------------------------------------------------------------

    const std::shared_ptr<SettingsStore>& settingsStore() const { return settingsStore_; }
    // The library runs on the in-memory fallback: nothing is kept after the process ends.
    bool persistenceDegraded() const { return persistenceDegraded_; }
    std::shared_ptr<FoldersViewModel> folders() const { return folders_; }
    const std::shared_ptr<SettingsViewModel>& settingsModel() const { return settings_; }
    std::shared_ptr<AppleAccountViewModel> account() const { return account_; }
    std::shared_ptr<LiveAudioTap> liveAudioTap() const { return liveAudioTap_; }
    // The recordings of deleted notes and dictations kept for an undo (and an earlier run's,
    // until the start-up sweep removes them).
    const std::shared_ptr<HeldNoteRecordings>& heldRecordings() const {
        return heldNoteRecordings_;
    }
    const std::shared_ptr<RewriteModelLifecycle>& rewriteLifecycle() const {
        return rewriteLifecycle_;
    }
    std::shared_ptr<SystemSpeechAssetManager> appleSpeechAssets() const {
        return appleSpeechAssets_;
    }
    const SavedAudioSummary& savedAudioState() const { return savedAudioState_; }
    const OrluneWorkspaceAdapters& adapters() const { return adapters_; }
    Executor& mainExecutor() const { return *main_; }
    Executor& workers() const { return *workers_; }
    // Made on the first call, then the same object.
    std::shared_ptr<SpeechEngineProvisioner> speechProvisioner();

    // The dictionary's terms, for the engines.
    const std::vector<std::string>& vocabularyTerms() const;
    const std::vector<Dictation>& dictations() const;
    // A word, a snippet, or a style other than the standard one.
    bool hasPersonalization() const;
    // Makes the style active in the style model and mirrors it into the settings.
    void selectStyle(const std::string& id);
    std::optional<StylePreset> addCustomStyle(std::string name,
                                              std::optional<std::string> instruction);

    // --- Start-up and saved audio ---------------------------------------------------------

    // The start-up work, once per workspace: prepares the selected speech engine and the
    // rewrite model (when the adapters say so), refreshes inputs and credentials, then loads
    // history, dictionary, snippets, notes and folders (and the saved-audio summary), awaited
    // in that order. Callers while it runs await the same run; later calls return at once.
    Task<void> load(LoadHooks hooks);
    bool didLoad() const { return didLoad_; }
    // Measures the kept recordings on the workers and publishes the summary once.
    Task<void> refreshSavedAudioState();
    // Re-reads the history after the operations already queued on it.
    Task<void> reloadHistory();

    // --- Recordings kept after a failed online upload ---------------------------------------

    // Uploads a kept recording once more with the current online settings and saves it as a
    // dictation (polished in the active style), then removes the recording; yields the
    // dictation. Throws what stopped it, the recording then kept: OrluneError for a path that
    // is not a kept recording and for a recording without speech, the upload's error else.
    Task<Dictation> sendKeptUploadAgain(std::filesystem::path recording);
    // Removes a kept recording (nothing for any other path).
    void discardKeptUpload(const std::filesystem::path& recording);
    std::shared_ptr<const KeptUploadRecordings> keptUploads() const override {
        return keptUploads_;
    }

    // --- Composition requirements ---------------------------------------------------------

    const SettingsViewModel& settings() const override { return *settings_; }
    SettingsViewModel& settings() override { return *settings_; }
    std::shared_ptr<DictionaryViewModel> dictionary() const override { return dictionary_; }
    std::shared_ptr<SnippetsViewModel> snippets() const override { return snippets_; }
    std::shared_ptr<StyleViewModel> style() const override { return style_; }
    bool systemModelAvailable() const override { return systemModelAvailable_; }
    // The adapters' generator on the lifecycle's current preparer.
    std::shared_ptr<RewriteGenerating> rewriteGenerator() const override;

    std::shared_ptr<AudioFileStoring> audioStore() const override { return audioStore_; }

    std::shared_ptr<DictationStore> store() const override { return store_; }
    // The library as takes save into it (TakeStore).
    std::shared_ptr<DictationStore> takeStore() const override { return takeStore_; }
    // The takes whose save failed and wait to be written, with what the user is told.
    const std::shared_ptr<UnsavedTakes>& unsavedTakes() const { return unsavedTakes_; }
    std::shared_ptr<AudioRecording> sessionAudioRecorder() const override {
        return sessionAudioRecorder_;
    }
    // The words of each take kept beside its recording; absent when no audio is recorded.
    std::shared_ptr<TakeTranscripts> takeTranscripts() const override { return takeTranscripts_; }
    // The engine the settings show for the stored engine and locale (never an engine that
    // does not serve the locale), through the engine factory's memory gates and fallbacks.
    std::shared_ptr<SpeechTranscribing> makeTranscriber() override;
    std::shared_ptr<InterruptionResuming> makeInterruptionResumer() const override;

    std::shared_ptr<StreamingSpeechModelManager> nemotronModels() const override {
        return nemotronModels_;
    }
    std::shared_ptr<StreamingSpeechModelManager> parakeetModels() const override {
        return parakeetModels_;
    }
    std::shared_ptr<MoonshineModelManager> moonshineModels() const override {
        return moonshineModels_;
    }
    std::shared_ptr<const SystemSpeechRuntime> systemSpeechRuntime() const override {
        return systemSpeech_;
    }
    std::uint64_t installedMemory() const override;
    std::shared_ptr<const StreamingRecognizerKit> streamingKit() const override {
        return streamingKit_;
    }

    std::shared_ptr<HistoryViewModel> history() const override { return history_; }
    std::shared_ptr<NotesViewModel> notes() const override { return notes_; }
    // Nothing to do before finalizing here.
    void willFinalizeCapture() override {}
    // The workspace runs no import or take of its own; a host that runs them (the desktop's
    // root model) answers for itself.
    bool isBusy() const override { return false; }

    // The factory of live transcribers over this workspace's managers and tap.
    SpeechEngineFactory engineFactory() const;

private:
    OrluneWorkspace(std::shared_ptr<DictationStore> store,
                    std::shared_ptr<SettingsStore> settingsStore,
                    std::shared_ptr<AudioFileStore> audioStore, bool persistenceDegraded,
                    OrluneWorkspaceAdapters adapters);
    void install();
    std::shared_ptr<SettingsViewModel> makeSettingsViewModel(TranscriptionEngine initialEngine);
    TranscriptionEngine probeInitialEngine() const;
    std::shared_ptr<SpeechTranscribing> makeOnlineTranscriber();
    // The online whole-file transcriber over the current online settings.
    std::shared_ptr<AudioTranscribing> makeOnlineFileTranscriber() const;
    static Task<Dictation> resend(std::shared_ptr<OrluneWorkspace> self,
                                  std::filesystem::path recording);
    // Start-up: removes the kept upload recordings older than their longest stay.
    static Task<void> sweepKeptUploads(std::shared_ptr<OrluneWorkspace> self);
    void mirrorStyles();
    void watchPolishingMode();

    static Task<void> loadRun(std::shared_ptr<OrluneWorkspace> self, LoadHooks hooks);
    static Task<void> startUp(std::shared_ptr<OrluneWorkspace> self, LoadHooks hooks);
    static Task<void> refreshSavedAudio(std::shared_ptr<OrluneWorkspace> self);
    // Start-up: removes the recordings an earlier run kept for the undo of a note deletion
    // when no dictation or note refers to them now; nothing when the library cannot be read.
    static Task<void> sweepRecordingsOfDeletedNotes(std::shared_ptr<OrluneWorkspace> self);

    Executor* main_;
    Executor* workers_;
    std::shared_ptr<const SystemSpeechRuntime> systemSpeech_;
    std::shared_ptr<StreamingRecognizerKit> streamingKit_;
    std::shared_ptr<HeldNoteRecordings> heldNoteRecordings_;
    std::shared_ptr<KeptUploadRecordings> keptUploads_;
    std::vector<std::string> heldAtLaunch_;
    std::shared_ptr<StreamingSpeechModelManager> nemotronModels_;
    std::shared_ptr<StreamingSpeechModelManager> parakeetModels_;
    std::shared_ptr<MoonshineModelManager> moonshineModels_;
    SavedAudioSummary savedAudioState_;
    std::shared_ptr<SystemSpeechAssetManager> appleSpeechAssets_;
    std::optional<Handle<void>> loadTask_;
    bool didLoad_ = false;
    std::shared_ptr<SpeechEngineProvisioner> speechProvisioner_;

    std::shared_ptr<DictationStore> store_;
    std::shared_ptr<SettingsStore> settingsStore_;
    std::shared_ptr<AudioFileStore> audioStore_;
    bool persistenceDegraded_;
    OrluneWorkspaceAdapters adapters_;
    bool systemModelAvailable_;
    OrluneWorkspaceAdapters::OnlineSettings online_;

    std::shared_ptr<HistoryViewModel> history_;
    std::shared_ptr<FoldersViewModel> folders_;
    std::shared_ptr<DictionaryViewModel> dictionary_;
    std::shared_ptr<SnippetsViewModel> snippets_;
    std::shared_ptr<NotesViewModel> notes_;
    std::shared_ptr<StyleViewModel> style_;
    std::shared_ptr<SettingsViewModel> settings_;
    std::shared_ptr<AppleAccountViewModel> account_;
    std::shared_ptr<LiveAudioTap> liveAudioTap_;
    std::shared_ptr<AudioRecording> sessionAudioRecorder_;
    std::shared_ptr<TakeTranscripts> takeTranscripts_;
    std::shared_ptr<UnsavedTakes> unsavedTakes_;
    std::shared_ptr<DictationStore> takeStore_;
    std::shared_ptr<RewriteModelLifecycle> rewriteLifecycle_;
    Subscription polishingModeWatch_;
    std::optional<PolishingMode> lastPolishingMode_;

    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
