// Creation and the stored preferences of the settings model; the engine, polishing, input and
// presentation members live in the SettingsViewModel*.cpp files beside this one.
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"

#include "OrluneFeatures/Settings/PreferenceDefaults.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneFeatures/Settings/SpeechEngineChoice.hpp"

#include <stdexcept>

namespace orlune {

namespace {

// Checks what the model cannot do without and fills the defaults of the rest.
SettingsViewModel::Inputs& prepared(SettingsViewModel::Inputs& inputs) {
    if (!inputs.settings) {
        throw std::invalid_argument("the settings model needs a settings store");
    }
    if (!inputs.onlineCleanup || !inputs.onlineTranscription || !inputs.images) {
        throw std::invalid_argument("the settings model needs the three online settings objects");
    }
    if (!inputs.availabilityProvider) {
        inputs.availabilityProvider = &SettingsViewModel::defaultAvailabilityProvider;
    }
    return inputs;
}

LibraryLayout storedLayout(const SettingsStore& settings) {
    const auto text = settings.string(PreferenceKeys::libraryLayout);
    if (!text) {
        return PreferenceDefaults::libraryLayout;
    }
    return fromRaw<LibraryLayout>(*text).value_or(PreferenceDefaults::libraryLayout);
}

std::optional<Uuid> storedFolder(const SettingsStore& settings) {
    const auto text = settings.string(PreferenceKeys::defaultFolderID);
    return text ? Uuid::parse(*text) : std::nullopt;
}

// The catalogue's id for `repoID`: the id itself when listed, else the default model's.
std::string catalogueID(std::string_view repoID) {
    return RewriteModel::option(repoID).repoID;
}

// What runs for `requested`: the engine serving it here, unless that one cannot take the locale.
SpeechEngineKind servedEngine(const SettingsViewModel::ServingEngine& serving,
                              SpeechEngineKind requested, std::string_view locale) {
    if (!serving) {
        return requested;
    }
    const SpeechEngineKind served = serving(requested);
    return supports(served, locale) ? served : requested;
}

std::vector<std::string> offeredLocales() {
    return {PreferenceDefaults::supportedLocales.begin(),
            PreferenceDefaults::supportedLocales.end()};
}

} // namespace

SettingsViewModel::SettingsViewModel(Inputs inputs)
    : systemModelCleanup_(prepared(inputs).settings->bool_(PreferenceKeys::systemModelCleanup,
                                                           PreferenceDefaults::systemModelCleanup))
    , autoOpenNote_(
          inputs.settings->bool_(PreferenceKeys::autoOpenNote, PreferenceDefaults::autoOpenNote))
    , autoTitle_(inputs.settings->bool_(PreferenceKeys::autoTitle, PreferenceDefaults::autoTitle))
    , libraryLayout_(storedLayout(*inputs.settings))
    , defaultFolderID_(storedFolder(*inputs.settings))
    , hapticFeedback_(inputs.settings->bool_(PreferenceKeys::haptics, PreferenceDefaults::haptics))
    , saveAudioRecordings_(
          inputs.settings->bool_(PreferenceKeys::saveAudio, PreferenceDefaults::saveAudio))
    , rewriteModelRepoID_(catalogueID(inputs.settings->string(PreferenceKeys::rewriteModel)
                                          .value_or(PreferenceDefaults::rewriteModel())))
    , onRewriteModelChange_([](const std::string&) {})
    , transcriptionLocale_(SpeechEngineChoice::storedLocale(*inputs.settings))
    , selectedAudioInputID_(inputs.settings->string(PreferenceKeys::audioInputDeviceID))
    , audioInputEnumerator_(std::move(inputs.audioInputEnumerator))
    , networkCost_(std::move(inputs.networkCost))
    , speechEngine_(servedEngine(inputs.servingEngine,
                                 SpeechEngineChoice::resolve(*inputs.settings),
                                 SpeechEngineChoice::storedLocale(*inputs.settings)))
    , appleIntelligenceAvailable_(inputs.appleIntelligenceAvailable)
    , rewriteModelStatus_(std::string(RewriteModel::displayName),
                          ModelAvailability::Status::notDownloaded())
    , localEngineAvailability_(inputs.availabilityProvider(speechEngine_))
    , supportedLocales_(offeredLocales())
    , engine_(inputs.engine)
    , activeStyleName_(inputs.activeStyle.name())
    , activeStyle_(std::move(inputs.activeStyle))
    , styleOptions_(std::move(inputs.styleOptions))
    , settings_(std::move(inputs.settings))
    , availabilityProvider_(std::move(inputs.availabilityProvider))
    , onlineCleanup_(std::move(inputs.onlineCleanup))
    , onlineTranscription_(std::move(inputs.onlineTranscription))
    , images_(std::move(inputs.images))
    , globalHotkey_(std::make_unique<GlobalHotkeySettings>(settings_))
    , moonshineProvisionGeneration_(Uuid::random())
    , setHapticsEnabled_(std::move(inputs.setHapticsEnabled))
    , makeOnlineAudioTranscriber_(std::move(inputs.makeOnlineAudioTranscriber))
    , systemSpeech_(std::move(inputs.systemSpeech))
    , mainExecutor_(inputs.mainExecutor)
    , background_(inputs.background)
    , servingEngine_(std::move(inputs.servingEngine))
    , defaultEngine_(inputs.defaultEngine)
    , engineUnavailableReason_(std::move(inputs.engineUnavailableReason)) {
    if (setHapticsEnabled_) {
        setHapticsEnabled_(hapticFeedback_);
    }
}

template <class T>
bool SettingsViewModel::assign(T& field, T value, Property property) {
    const bool changed = !(field == value);
    field = std::move(value);
    if (changed) {
        observation_.notify(property);
    }
    return changed;
}

template <class F>
void SettingsViewModel::assignCallback(F& field, F value, Property property) {
    field = std::move(value);
    observation_.notify(property);
}

Executor& SettingsViewModel::mainExecutor() const {
    return mainExecutor_ != nullptr ? *mainExecutor_ : Executor::main();
}

void SettingsViewModel::setSystemModelCleanup(bool enabled) {
    if (!assign(systemModelCleanup_, enabled, Property::systemModelCleanup)) {
        return;
    }
    settings_->setBool(enabled, PreferenceKeys::systemModelCleanup);
    if (const auto callback = onSystemModelCleanupChange_) {
        callback(enabled);
    }
}

void SettingsViewModel::setOnSystemModelCleanupChange(std::function<void(bool)> callback) {
    onSystemModelCleanupChange_ = std::move(callback);
}

void SettingsViewModel::setAutoOpenNote(bool enabled) {
    assign(autoOpenNote_, enabled, Property::autoOpenNote);
    settings_->setBool(enabled, PreferenceKeys::autoOpenNote);
}

void SettingsViewModel::setAutoTitle(bool enabled) {
    assign(autoTitle_, enabled, Property::autoTitle);
    settings_->setBool(enabled, PreferenceKeys::autoTitle);
}

void SettingsViewModel::setLibraryLayout(LibraryLayout layout) {
    assign(libraryLayout_, layout, Property::libraryLayout);
    settings_->setString(std::string(rawValue(layout)), PreferenceKeys::libraryLayout);
}

void SettingsViewModel::setDefaultFolderID(std::optional<Uuid> folderID) {
    assign(defaultFolderID_, folderID, Property::defaultFolderID);
    settings_->setString(folderID ? std::optional<std::string>(folderID->uuidString())
                                  : std::nullopt,
                         PreferenceKeys::defaultFolderID);
}

void SettingsViewModel::setHapticFeedback(bool enabled) {
    assign(hapticFeedback_, enabled, Property::hapticFeedback);
    settings_->setBool(enabled, PreferenceKeys::haptics);
    if (setHapticsEnabled_) {
        setHapticsEnabled_(enabled);
    }
}

void SettingsViewModel::setSaveAudioRecordings(bool enabled) {
    assign(saveAudioRecordings_, enabled, Property::saveAudioRecordings);
    settings_->setBool(enabled, PreferenceKeys::saveAudio);
}

void SettingsViewModel::setRewriteModelRepoID(std::string repoID) {
    std::string clamped = catalogueID(repoID);
    if (!assign(rewriteModelRepoID_, std::move(clamped), Property::rewriteModelRepoID)) {
        return;
    }
    settings_->setString(rewriteModelRepoID_, PreferenceKeys::rewriteModel);
    if (const auto callback = onRewriteModelChange_) {
        callback(rewriteModelRepoID_);
    }
}

const std::vector<RewriteModel::Option>& SettingsViewModel::rewriteModelOptions() const {
    return RewriteModel::options();
}

void SettingsViewModel::setOnRewriteModelChange(std::function<void(const std::string&)> callback) {
    if (!callback) {
        callback = [](const std::string&) {};
    }
    assignCallback(onRewriteModelChange_, std::move(callback), Property::onRewriteModelChange);
}

void SettingsViewModel::setTranscriptionLocale(std::string locale) {
    assign(transcriptionLocale_, std::move(locale), Property::transcriptionLocale);
    settings_->setString(transcriptionLocale_, PreferenceKeys::locale);
    if (!supports(speechEngine_, transcriptionLocale_)) {
        setSpeechEngine(SpeechEngineKind::appleSpeechAnalyzer);
    }
}

void SettingsViewModel::setSpeechEngine(SpeechEngineKind requested) {
    const SpeechEngineKind engine = servedEngine(servingEngine_, requested, transcriptionLocale_);
    assign(speechEngine_, engine, Property::speechEngine);
    settings_->setString(std::string(rawValue(engine)), PreferenceKeys::speechEngine);
    setLocalEngineAvailability(availabilityProvider_(engine));
    if (const auto callback = onEngineSelected_) {
        callback(engine);
    }
}

void SettingsViewModel::setOnEngineSelected(std::function<void(SpeechEngineKind)> callback) {
    assignCallback(onEngineSelected_, std::move(callback), Property::onEngineSelected);
}

void SettingsViewModel::setOnDownloadModel(std::function<void(SpeechEngineKind)> callback) {
    assignCallback(onDownloadModel_, std::move(callback), Property::onDownloadModel);
}

bool SettingsViewModel::captureAlerts() const {
    return settings_->bool_(PreferenceKeys::captureAlerts, PreferenceDefaults::captureAlerts);
}

void SettingsViewModel::setCaptureAlerts(bool enabled) {
    settings_->setBool(enabled, PreferenceKeys::captureAlerts);
    observation_.notify(Property::captureAlerts);
}

void SettingsViewModel::setMeteredDownloadPrompt(std::optional<MeteredDownloadPrompt> prompt) {
    assign(meteredDownloadPrompt_, std::move(prompt), Property::meteredDownloadPrompt);
}

void SettingsViewModel::setLocalEngineAvailability(EngineAvailability availability) {
    assign(localEngineAvailability_, std::move(availability), Property::localEngineAvailability);
}

void SettingsViewModel::setOfflineAudioTranscriber(OfflineAudioTranscriber factory) {
    offlineAudioTranscriber_ = std::move(factory);
}

void SettingsViewModel::setRewriteModelStatus(RewriteModelStatus status) {
    assign(rewriteModelStatus_, std::move(status), Property::rewriteModelStatus);
}

void SettingsViewModel::setRewriteModelLoaded(bool loaded) {
    assign(rewriteModelLoaded_, loaded, Property::rewriteModelLoaded);
}

void SettingsViewModel::setOnDownloadRewriteModel(std::function<void()> callback) {
    assignCallback(onDownloadRewriteModel_, std::move(callback), Property::onDownloadRewriteModel);
}

void SettingsViewModel::setAudioInputDevices(std::vector<AudioInputDevice> devices) {
    assign(audioInputDevices_, std::move(devices), Property::audioInputDevices);
}

void SettingsViewModel::setSelectedAudioInputID(std::optional<std::string> deviceID) {
    if (!assign(selectedAudioInputID_, std::move(deviceID), Property::selectedAudioInputID)) {
        return;
    }
    settings_->setString(selectedAudioInputID_, PreferenceKeys::audioInputDeviceID);
    if (audioInputEnumerator_) {
        (void)audioInputEnumerator_->selectInput(selectedAudioInputID_);
    }
}

void SettingsViewModel::setActiveStyle(StylePreset style) {
    assign(activeStyle_, std::move(style), Property::activeStyle);
}

void SettingsViewModel::setActiveStyleName(std::string name) {
    assign(activeStyleName_, std::move(name), Property::activeStyleName);
}

void SettingsViewModel::setStyleOptions(std::vector<StylePreset> styles) {
    assign(styleOptions_, std::move(styles), Property::styleOptions);
}

void SettingsViewModel::setOnSelectStyle(std::function<void(const StylePreset&)> callback) {
    assignCallback(onSelectStyle_, std::move(callback), Property::onSelectStyle);
}

} // namespace orlune
