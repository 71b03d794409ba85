#pragma once

#include "Cleanup/RewriteModels/RewriteModel.hpp"
#include "Cleanup/RewriteModels/RewriteModelStatus.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Engines/SpeechEngineKind.hpp"
#include "Core/Records/Folder.hpp"
#include "Core/Records/LibraryLayout.hpp"
#include "Core/Records/TranscriptionEngine.hpp"
#include "Core/Services/AudioInputEnumerating.hpp"
#include "Core/Services/AudioTranscribing.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Services/NetworkCostReporting.hpp"
#include "Core/Services/SettingsStore.hpp"
#include "Core/Shortcut/RecordingTriggerMode.hpp"
#include "Core/Styles/StylePreset.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "OrluneFeatures/OnlineSettings/ImageGenerationSettingsReading.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettingsReading.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettingsReading.hpp"
#include "OrluneFeatures/Settings/ExclusiveChoiceOption.hpp"
#include "OrluneFeatures/Settings/GlobalHotkeySettings.hpp"
#include "OrluneFeatures/Settings/MeteredDownloadPrompt.hpp"
#include "OrluneSpeech/Engines/EngineAvailability.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelPreparing.hpp"
#include "OrluneSpeech/System/SystemSpeechRuntime.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The application's observable settings: the stored preferences as properties that the
// settings pages, the windows, the quick-dictation controller and the HUD read and bind to.
// Every change is written back under its key (PreferenceKeys); changes that need work elsewhere
// (a new speech engine, a new rewrite model, the AI-polish switch, a chosen style, a download)
// reach the owner through callbacks. It owns the shortcut settings and holds the three online
// settings objects.
//
// One per process: the workspace makes it at start and keeps it; everything else that needs
// settings (the cold note capture included) takes that instance, or a
// std::shared_ptr<const SettingsViewModel> as a read-only view, never a second model over the
// same store, whose values would drift apart from this one's.
//
// Main thread only, callbacks included. Make it with std::make_shared: its asynchronous work
// (input refresh, Moonshine preparation) holds it weakly and drops its results once it is gone.
//
// Setters store the new value; observers of the property hear of it only when it differs,
// except for callbacks (which cannot be compared) and captureAlerts, which notify on every
// assignment. Whether the value is written back and the follow-up runs on every assignment or
// only on a change is said at each setter. Nothing here fails or raises.
class SettingsViewModel : public std::enable_shared_from_this<SettingsViewModel> {
public:
    enum class Property {
        systemModelCleanup,
        autoOpenNote,
        autoTitle,
        libraryLayout,
        defaultFolderID,
        hapticFeedback,
        saveAudioRecordings,
        rewriteModelRepoID,
        onRewriteModelChange,
        transcriptionLocale,
        audioInputDevices,
        selectedAudioInputID,
        speechEngine,
        onEngineSelected,
        onDownloadModel,
        meteredDownloadPrompt,
        rewriteModelStatus,
        rewriteModelLoaded,
        onDownloadRewriteModel,
        localEngineAvailability,
        activeStyleName,
        activeStyle,
        styleOptions,
        onSelectStyle,
        captureAlerts,
    };

    using AvailabilityProvider = std::function<EngineAvailability(SpeechEngineKind)>;
    using OfflineAudioTranscriber =
        std::function<std::shared_ptr<AudioTranscribing>(SpeechEngineKind)>;
    // The engine that serves a request for an engine on this machine.
    using ServingEngine = std::function<SpeechEngineKind(SpeechEngineKind)>;
    // Why an engine cannot run on this machine; none when it can.
    using EngineUnavailableReason = std::function<std::optional<std::string>(SpeechEngineKind)>;
    // Yields the API key for one request, or throws.
    using CredentialSource = std::function<Task<std::string>()>;
    // Builds the online whole-file transcriber over a configuration, a credential source and a
    // transport.
    using OnlineAudioTranscriberMaker = std::function<std::shared_ptr<AudioTranscribing>(
        OnlineTranscriptionConfiguration, CredentialSource, std::shared_ptr<HTTPTransport>)>;

    struct Inputs {
        // Required: where the settings live, shared with every other settings reader.
        std::shared_ptr<SettingsStore> settings;
        // The engine the owner reports; kept, not interpreted here.
        TranscriptionEngine engine = TranscriptionEngine::appleSpeechAnalyzer;
        StylePreset activeStyle = StylePreset::standard();
        std::vector<StylePreset> styleOptions = StylePreset::builtIns();
        // Whether the system language model can polish on this machine.
        bool appleIntelligenceAvailable = false;
        // Required: the online settings objects, made by the owner over the same store.
        std::shared_ptr<OnlineCleanupSettingsReading> onlineCleanup;
        std::shared_ptr<OnlineTranscriptionSettingsReading> onlineTranscription;
        std::shared_ptr<ImageGenerationSettingsReading> images;
        std::shared_ptr<AudioInputEnumerating> audioInputEnumerator;
        std::shared_ptr<NetworkCostReporting> networkCost;
        AvailabilityProvider availabilityProvider = &SettingsViewModel::defaultAvailabilityProvider;
        // Which engine serves a request here (the engine factory's fallbacks); every engine
        // serves itself when absent. The settings show the engine that serves, so that an
        // engine that cannot run here is never shown as the one in use.
        ServingEngine servingEngine;
        // The engine a first launch chooses on this machine, which the engine list marks
        // "Default"; none marks no engine.
        std::optional<SpeechEngineKind> defaultEngine;
        // Why an engine cannot run here: such an engine is not offered, and the settings say
        // why. Every engine can run when absent.
        EngineUnavailableReason engineUnavailableReason;
        // The interface kit's process-wide haptics switch, set at creation and on every
        // assignment of hapticFeedback.
        std::function<void(bool)> setHapticsEnabled;
        // The online transcriber for makeAudioTranscriber; without it the online engine's file
        // transcriber refuses every file.
        OnlineAudioTranscriberMaker makeOnlineAudioTranscriber;
        // The system speech engine's file transcriber runs on this; PocketSphinx with Debian's
        // model when absent.
        std::shared_ptr<const SystemSpeechRuntime> systemSpeech;
        // The main thread's executor; Executor::main() when absent.
        Executor* mainExecutor = nullptr;
        // Where capture devices are listed; the main executor when absent.
        Executor* background = nullptr;
    };

    // Reads every setting (a replaced engine or clamped rewrite model is not written back) and
    // builds the shortcut settings over the same store; writes nothing, notifies nobody, calls
    // no callback. Throws std::invalid_argument when a required input is missing.
    explicit SettingsViewModel(Inputs inputs);

    SettingsViewModel(const SettingsViewModel&) = delete;
    SettingsViewModel& operator=(const SettingsViewModel&) = delete;

    // Tells `observer` of the changes of `property` (see the class comment). Derived texts say
    // which properties they read; the owned settings objects have their own observation.
    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // --- Stored preferences ---------------------------------------------------------------

    // The AI-polish switch. Written, then onSystemModelCleanupChange called, only when
    // the value changed.
    bool systemModelCleanup() const { return systemModelCleanup_; }
    void setSystemModelCleanup(bool enabled);
    void setOnSystemModelCleanupChange(std::function<void(bool)> callback);

    // Written on every assignment.
    bool autoOpenNote() const { return autoOpenNote_; }
    void setAutoOpenNote(bool enabled);
    bool autoTitle() const { return autoTitle_; }
    void setAutoTitle(bool enabled);
    LibraryLayout libraryLayout() const { return libraryLayout_; }
    void setLibraryLayout(LibraryLayout layout);
    // None files new items nowhere; writing none removes the key.
    const std::optional<Uuid>& defaultFolderID() const { return defaultFolderID_; }
    void setDefaultFolderID(std::optional<Uuid> folderID);
    // Also sets the interface kit's haptics switch, on every assignment.
    bool hapticFeedback() const { return hapticFeedback_; }
    void setHapticFeedback(bool enabled);
    bool saveAudioRecordings() const { return saveAudioRecordings_; }
    void setSaveAudioRecordings(bool enabled);

    // Always a catalogue id: an id outside the catalogue, stored or assigned, reads as the
    // default model's, so nothing outside the catalogue is ever downloaded. Written, then
    // onRewriteModelChange called, only when the (clamped) value changed.
    const std::string& rewriteModelRepoID() const { return rewriteModelRepoID_; }
    void setRewriteModelRepoID(std::string repoID);
    const std::vector<RewriteModel::Option>& rewriteModelOptions() const;
    // An empty callback does nothing.
    void setOnRewriteModelChange(std::function<void(const std::string&)> callback);

    // Any text is taken. Written on every assignment; then an engine that does not serve the
    // new locale is replaced by the system speech engine (with all of setSpeechEngine's steps).
    const std::string& transcriptionLocale() const { return transcriptionLocale_; }
    void setTranscriptionLocale(std::string locale);
    // "en-US", "en-GB", "es-ES", "fr-FR", "de-DE".
    const std::vector<std::string>& supportedLocales() const { return supportedLocales_; }

    // The engine that serves the selected one here, when that one serves the locale (else the
    // selection itself). Written on every assignment, also of the engine already selected; then
    // the availability is refreshed from the provider and onEngineSelected is called, both for
    // the engine written.
    SpeechEngineKind speechEngine() const { return speechEngine_; }
    void setSpeechEngine(SpeechEngineKind engine);
    void setOnEngineSelected(std::function<void(SpeechEngineKind)> callback);
    // Starts the model download of an engine (the owner's work).
    void setOnDownloadModel(std::function<void(SpeechEngineKind)> callback);

    // Lives only in the store: read afresh on every read, written and announced on every
    // assignment. A change of the key by other code is not announced.
    bool captureAlerts() const;
    void setCaptureAlerts(bool enabled);

    // --- Other state ------------------------------------------------------------------------

    TranscriptionEngine engine() const { return engine_; }
    bool appleIntelligenceAvailable() const { return appleIntelligenceAvailable_; }
    const std::shared_ptr<SettingsStore>& settings() const { return settings_; }
    const AvailabilityProvider& availabilityProvider() const { return availabilityProvider_; }
    const std::shared_ptr<OnlineCleanupSettingsReading>& onlineCleanup() const {
        return onlineCleanup_;
    }
    const std::shared_ptr<OnlineTranscriptionSettingsReading>& onlineTranscription() const {
        return onlineTranscription_;
    }
    const std::shared_ptr<ImageGenerationSettingsReading>& images() const { return images_; }
    GlobalHotkeySettings& globalHotkey() { return *globalHotkey_; }
    const GlobalHotkeySettings& globalHotkey() const { return *globalHotkey_; }

    // A pending confirmation of a download over a metered network; the alert's cancel sets
    // none.
    const std::optional<MeteredDownloadPrompt>& meteredDownloadPrompt() const {
        return meteredDownloadPrompt_;
    }
    void setMeteredDownloadPrompt(std::optional<MeteredDownloadPrompt> prompt);

    // The selected local engine's availability as last reported.
    const EngineAvailability& localEngineAvailability() const { return localEngineAvailability_; }
    void setLocalEngineAvailability(EngineAvailability availability);

    // Builds whole-file transcribers for the local engines; installed by the owner.
    void setOfflineAudioTranscriber(OfflineAudioTranscriber factory);

    // --- Speech engine and model preparation ------------------------------------------------

    // The engines that serve the current locale and can run here, in the engines' order.
    std::vector<SpeechEngineKind> supportedEngines() const;
    // For each engine that serves the current locale but cannot run here, "<name>: <why>", in
    // the engines' order.
    std::vector<std::string> unofferedEngines() const;
    // While the stored engine cannot run here and another one is shown and used in its place
    // (until the user picks an engine): "<stored> can't run on this computer; <shown> is used
    // instead."
    std::optional<std::string> engineFallbackNotice() const;
    // The selected engine's name; for the online engine, the online provider's name. Reads
    // speechEngine and the online transcription settings.
    std::string speechEngineName() const;
    // The local engine's last reported availability; for the online engine, ready exactly when
    // the online configuration is valid and has a saved key, else unavailable with the online
    // settings' status line. Reads speechEngine, localEngineAvailability and the online
    // transcription settings.
    EngineAvailability selectedEngineAvailability() const;
    // Kept when it is about the selected engine, ignored otherwise.
    void applyEngineAvailability(EngineAvailability availability);

    // True when there is no network-cost reporter or it reports an unmetered network.
    bool isOnUnmeteredNetwork() const;
    // A download of the selected engine's model must be confirmed first: a metered network, an
    // engine with a model download, and no consent recorded for it.
    bool needsMeteredConfirmation() const;
    // The download button: nothing without onDownloadModel; a prompt instead when
    // needsMeteredConfirmation; otherwise startModelDownload.
    void requestModelDownload();
    // Nothing without onDownloadModel; otherwise shows the selected engine as downloading and
    // asks the owner to download it.
    void startModelDownload();
    // The alert's confirm: clears the prompt, then startModelDownload.
    void confirmMeteredDownload();

    // Starts preparing the Moonshine model in the background and returns at once; an earlier
    // preparation is cancelled and awaited first, and its reports are dropped from then on.
    // `consented`: the user asked for the download just now (recorded as consent). Without it,
    // files are downloaded only for a model consented before and on an unmetered network.
    // Reports reach localEngineAvailability while Moonshine is selected; a failure becomes its
    // `failed` availability and a line in the "models" log.
    void prepareMoonshine(std::shared_ptr<MoonshineModelPreparing> manager, bool consented);
    // Makes every running preparation stale and cancels the latest one.
    void cancelMoonshinePreparation();

    // The whole-file transcriber of the selected engine, for audio import and re-transcription.
    std::shared_ptr<AudioTranscribing> makeAudioTranscriber() const;

    // Every engine ready under its display name, without a size text.
    static EngineAvailability defaultAvailabilityProvider(SpeechEngineKind engine);

    // --- Polishing and the rewrite model ----------------------------------------------------
    // The texts read systemModelCleanup, rewriteModelRepoID, rewriteModelStatus,
    // rewriteModelLoaded, speechEngine and the online cleanup settings.

    const RewriteModelStatus& rewriteModelStatus() const { return rewriteModelStatus_; }
    void setRewriteModelStatus(RewriteModelStatus status);
    // Set by the owner when the model is loaded into memory or released.
    bool rewriteModelLoaded() const { return rewriteModelLoaded_; }
    void setRewriteModelLoaded(bool loaded);
    void setOnDownloadRewriteModel(std::function<void()> callback);

    // On-device polishing is served by the local rewrite model: on-device mode, no system
    // language model, AI polish on, and the model ready and loaded.
    bool usesLocalRewriteModel() const;
    // "Off", "On", "On · model preparing", "On - API needs setup", ...
    std::string polishingStatus() const;
    // The polishing engine in use: the online provider, the system language model, the rewrite
    // model, or "Basic (on-device)".
    std::string polishingEngineName() const;
    std::string rewriteModelName() const;
    std::string rewriteModelDetail() const;
    std::string onDevicePolishingDetail() const;
    // What leaves the machine, by speech engine and polishing mode.
    std::string dataFlowSummary() const;
    // Nothing without onDownloadRewriteModel; otherwise shows the selected model as
    // downloading and asks the owner to download it.
    void downloadRewriteModel();
    // How the owner reports the model's state; a status other than ready also marks it
    // unloaded.
    void applyRewriteModelStatus(RewriteModelStatus status);

    // --- Audio inputs and styles ------------------------------------------------------------

    const std::vector<AudioInputDevice>& audioInputDevices() const { return audioInputDevices_; }
    void setAudioInputDevices(std::vector<AudioInputDevice> devices);
    // None for the system default input. Only a changed value is written (none removes the
    // key) and then handed to the enumerator.
    const std::optional<std::string>& selectedAudioInputID() const { return selectedAudioInputID_; }
    void setSelectedAudioInputID(std::optional<std::string> deviceID);
    // An enumerator exists and listed devices.
    bool hasAudioInputs() const;
    // The name of the microphone in use: the chosen one, else the default, else the first;
    // none without an enumerator or devices.
    std::optional<std::string> activeMicName() const;
    // Lists the devices (on the background executor) and reconciles the choice: a chosen device
    // that is gone is cleared, one still present is selected again. Does nothing without an
    // enumerator, or when the model is not owned by a std::shared_ptr.
    Task<void> refreshAudioInputs();

    const StylePreset& activeStyle() const { return activeStyle_; }
    void setActiveStyle(StylePreset style);
    const std::string& activeStyleName() const { return activeStyleName_; }
    void setActiveStyleName(std::string name);
    const std::vector<StylePreset>& styleOptions() const { return styleOptions_; }
    void setStyleOptions(std::vector<StylePreset> styles);
    void setOnSelectStyle(std::function<void(const StylePreset&)> callback);
    // Makes `style` the active one here, then calls onSelectStyle (also for the style already
    // active). Stores nothing: the style model owns the stored choice.
    void selectStyle(const StylePreset& style);
    // Mirrors the style model after it changed.
    void applyStyles(const StylePreset& active, std::vector<StylePreset> options);

    // --- Presentation for the settings pages ------------------------------------------------

    // The default folder's name among `folders`; "Unfiled" when none is set or it is not
    // listed.
    std::string defaultFolderName(std::span<const Folder> folders) const;
    // The engine choices for the current locale; the default engine carries a badge.
    std::vector<ExclusiveChoiceOption> speechEngineOptions() const;
    // On-device, then API / server.
    std::vector<ExclusiveChoiceOption> polishingModeOptions() const;
    // Starts refreshAudioInputs on the main executor and returns at once.
    void startAudioInputRefresh();
    // Forward to globalHotkey(), with its persistence and change callback.
    bool hotkeyEnabled() const;
    void setHotkeyEnabled(bool enabled);
    RecordingTriggerMode hotkeyTriggerMode() const;
    void setHotkeyTriggerMode(RecordingTriggerMode mode);

private:
    template <class T>
    bool assign(T& field, T value, Property property);
    template <class F>
    void assignCallback(F& field, F value, Property property);

    Executor& mainExecutor() const;
    std::string selectedRewriteModelDisplayName() const;
    void applyAudioInputs(std::vector<AudioInputDevice> devices);
    // `sizeText` is the manager's size of the download.
    void applyMoonshineStatus(const Uuid& generation, const ModelAvailability::Status& status,
                              const std::optional<std::string>& sizeText);
    void applyMoonshineFailure(const Uuid& generation, const std::string& reason,
                               const std::optional<std::string>& sizeText);

    static Task<void> refreshAudioInputs(std::weak_ptr<SettingsViewModel> weak);
    static Task<void> runMoonshinePreparation(std::optional<Handle<void>> previous,
                                              std::weak_ptr<SettingsViewModel> weak,
                                              std::shared_ptr<MoonshineModelPreparing> manager,
                                              MoonshineModelPreparing::PrepareOptions options,
                                              Uuid generation);

    bool systemModelCleanup_;
    std::function<void(bool)> onSystemModelCleanupChange_;
    bool autoOpenNote_;
    bool autoTitle_;
    LibraryLayout libraryLayout_;
    std::optional<Uuid> defaultFolderID_;
    bool hapticFeedback_;
    bool saveAudioRecordings_;
    std::string rewriteModelRepoID_;
    std::function<void(const std::string&)> onRewriteModelChange_;
    std::string transcriptionLocale_;
    std::vector<AudioInputDevice> audioInputDevices_;
    std::optional<std::string> selectedAudioInputID_;
    std::shared_ptr<AudioInputEnumerating> audioInputEnumerator_;
    std::shared_ptr<NetworkCostReporting> networkCost_;
    SpeechEngineKind speechEngine_;
    std::function<void(SpeechEngineKind)> onEngineSelected_;
    std::function<void(SpeechEngineKind)> onDownloadModel_;
    std::optional<MeteredDownloadPrompt> meteredDownloadPrompt_;
    bool appleIntelligenceAvailable_;
    RewriteModelStatus rewriteModelStatus_;
    bool rewriteModelLoaded_ = false;
    std::function<void()> onDownloadRewriteModel_;
    EngineAvailability localEngineAvailability_;
    std::vector<std::string> supportedLocales_;
    TranscriptionEngine engine_;
    std::string activeStyleName_;
    StylePreset activeStyle_;
    std::vector<StylePreset> styleOptions_;
    std::function<void(const StylePreset&)> onSelectStyle_;
    std::shared_ptr<SettingsStore> settings_;
    AvailabilityProvider availabilityProvider_;
    std::shared_ptr<OnlineCleanupSettingsReading> onlineCleanup_;
    std::shared_ptr<OnlineTranscriptionSettingsReading> onlineTranscription_;
    std::shared_ptr<ImageGenerationSettingsReading> images_;
    std::unique_ptr<GlobalHotkeySettings> globalHotkey_;
    OfflineAudioTranscriber offlineAudioTranscriber_;
    std::optional<Handle<void>> moonshineProvisionTask_;
    Uuid moonshineProvisionGeneration_;

    std::function<void(bool)> setHapticsEnabled_;
    OnlineAudioTranscriberMaker makeOnlineAudioTranscriber_;
    std::shared_ptr<const SystemSpeechRuntime> systemSpeech_;
    Executor* mainExecutor_;
    Executor* background_;
    ServingEngine servingEngine_;
    std::optional<SpeechEngineKind> defaultEngine_;
    EngineUnavailableReason engineUnavailableReason_;
    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
