#pragma once

#include "Core/Credentials/InMemorySecureCredentialStore.hpp"
#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneFeatures/Workspace/OnlineSettingsAdapters.hpp"
#include "OrluneSpeech/Permissions/DictationPermissionMonitor.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "Orlune_Vesk/Settings/SettingsPaneView.hpp"
#include "tests/OrluneFeatures/Fakes/SettingsFakes.hpp"
#include "tests/OrluneUI/Content/ContentTestSupport.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <QApplication>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune::settingspanetest {

// The real settings model over a private settings file, with the real online settings over a
// credential store of the test's (an in-memory one unless the test gives the keyring's), and
// the model made again over the same file as after a restart.
struct SettingsModelRig {
    testsupport::TempDirectory folder{"orlune-settings-pane"};
    std::filesystem::path file = folder.path() / "settings.json";
    ManualExecutor& executor;
    std::shared_ptr<SecureCredentialStore> credentials;
    std::shared_ptr<settingstest::FakeInputs> inputs = std::make_shared<settingstest::FakeInputs>();
    std::shared_ptr<settingstest::FakeNetworkCost> network =
        std::make_shared<settingstest::FakeNetworkCost>();
    std::shared_ptr<SettingsStore> store;
    OrluneWorkspaceAdapters::OnlineSettings online;
    std::shared_ptr<SettingsViewModel> model;
    // Which engines cannot run (and serve as the system engine); every one can when empty.
    SettingsViewModel::EngineUnavailableReason engineUnavailableReason;

    explicit SettingsModelRig(ManualExecutor& e,
                              std::shared_ptr<SecureCredentialStore> keys =
                                  std::make_shared<InMemorySecureCredentialStore>())
        : executor(e)
        , credentials(std::move(keys)) {
        model = make();
    }

    std::shared_ptr<SettingsViewModel> make() {
        store = std::make_shared<JsonFileSettingsStore>(file);
        online = OnlineSettingsAdapters::make(store, credentials, executor);
        return make(store, online);
    }

    std::shared_ptr<SettingsViewModel> make(std::shared_ptr<SettingsStore> over,
                                            const OrluneWorkspaceAdapters::OnlineSettings& with) {
        SettingsViewModel::Inputs in;
        in.settings = std::move(over);
        in.onlineCleanup = with.cleanup;
        in.onlineTranscription = with.transcription;
        in.images = with.images;
        in.audioInputEnumerator = inputs;
        in.networkCost = network;
        in.mainExecutor = &executor;
        in.background = &executor;
        if (const auto reason = engineUnavailableReason) {
            in.engineUnavailableReason = reason;
            in.servingEngine = [reason](SpeechEngineKind engine) {
                return reason(engine) ? SpeechEngineKind::appleSpeechAnalyzer : engine;
            };
        }
        return std::make_shared<SettingsViewModel>(std::move(in));
    }

    // The model as the next start reads it: a new store over the same file (the rig's own
    // store and model stay).
    std::shared_ptr<SettingsViewModel> restarted() {
        executor.runUntilIdle();
        auto next = std::make_shared<JsonFileSettingsStore>(file);
        restartedOnline = OnlineSettingsAdapters::make(next, credentials, executor);
        return make(next, restartedOnline);
    }
    OrluneWorkspaceAdapters::OnlineSettings restartedOnline;

    std::shared_ptr<OnlineCleanupSettings> cleanup() const {
        return std::dynamic_pointer_cast<OnlineCleanupSettings>(online.cleanup);
    }
    std::shared_ptr<OnlineTranscriptionSettings> transcription() const {
        return std::dynamic_pointer_cast<OnlineTranscriptionSettings>(online.transcription);
    }
};

// The pane in a shown window on the rig's clock, with a permission monitor the test sets and
// actions that count their calls.
struct PaneRig {
    test::ContentWindow window{640, 900};
    SettingsModelRig settings{window.executor};
    DictationPermission permission = DictationPermission::authorized;
    std::shared_ptr<DictationPermissionMonitor> monitor;
    SavedAudioSummary saved;
    int clears = 0;
    int cleanupInfoOpened = 0;
    bool trusted = false;
    int accessibilityRequests = 0;
    // The desktop's accessibility as the pane reads it, and the asks to turn it off.
    bool accessibilityOn = false;
    int turnOffRequests = 0;
    std::vector<DictationPermission> privacyOpened;
    bool privacyOpens = true;
    int pauses = 0;
    int resumes = 0;
    SettingsPaneView* pane = nullptr;

    struct Setup {
        std::optional<SettingsLanding> landing;
        // Adds what a test needs to the inputs (the provider and account sections) before the
        // pane is made.
        std::function<void(SettingsPaneInputs&)> configure;
        // The engines that cannot run here; all can when empty.
        SettingsViewModel::EngineUnavailableReason engineUnavailableReason;
        // Writes what an earlier start left in the settings before the model reads them.
        std::function<void(SettingsStore&)> stored;
    };

    PaneRig()
        : PaneRig(Setup{}) {}
    explicit PaneRig(Setup setup) {
        if (setup.engineUnavailableReason || setup.stored) {
            settings.engineUnavailableReason = setup.engineUnavailableReason;
            if (setup.stored) {
                setup.stored(*settings.store);
            }
            settings.model = settings.make();
        }
        monitor = std::make_shared<DictationPermissionMonitor>(
            [] { return DictationPermissionRequirement::microphone; },
            [this](DictationPermissionRequirement) { return permission; },
            [this](DictationPermissionRequirement) { return answer(this); });
        SettingsPaneInputs in;
        in.model = settings.model;
        in.permissions = monitor;
        in.savedAudioSummary = [this] { return saved; };
        in.onClearAudio = [this] { ++clears; };
        in.onOpenCleanupInfo = [this](QWidget*) { ++cleanupInfoOpened; };
        in.accessibilityTrusted = [this] { return trusted; };
        in.requestAccessibility = [this](QWidget*) { return grant(this); };
        in.accessibilityEnabled = [this] { return enabled(this); };
        in.turnOffAccessibility = [this](QWidget*) { return turnOff(this); };
        in.privacySettings = {
            .actionTitle = [this](DictationPermission) -> std::optional<std::string> {
                if (!privacyOpens) {
                    return std::nullopt;
                }
                return std::string("Open Sound Settings");
            },
            .open = [this](DictationPermission p) { privacyOpened.push_back(p); },
        };
        in.shortcutGrab = {[this] { ++pauses; }, [this] { ++resumes; }};
        in.landing = setup.landing;
        in.openLink = [](const QUrl&) {};
        if (setup.configure) {
            setup.configure(in);
        }
        auto* layout = new QVBoxLayout(&window.root);
        layout->setContentsMargins(0, 0, 0, 0);
        pane = new SettingsPaneView(std::move(in), &window.root);
        layout->addWidget(pane);
        window.show();
        settle();
    }
    ~PaneRig() {
        delete pane;
        pane = nullptr;
    }

    void settle() {
        window.executor.runUntilIdle();
        for (int pass = 0; pass < 6; ++pass) {
            QApplication::processEvents();
        }
        window.executor.runUntilIdle();
    }

    // A control of the shown page (or the landing) by its identifier.
    template <class W = QWidget>
    W* find(const QString& identifier) const {
        QWidget* root = pane->destination() ? pane->pageContent() : pane->landingContent();
        return root->findChild<W*>(identifier);
    }

    void open(SettingsDestination destination) {
        pane->open(destination);
        settle();
    }

private:
    static Task<DictationPermission> answer(PaneRig* self) { co_return self->permission; }
    static Task<AccessibilitySwitch::Result> grant(PaneRig* self) {
        ++self->accessibilityRequests;
        self->trusted = true;
        co_return AccessibilitySwitch::Result::turnedOn;
    }
    static Task<bool> enabled(PaneRig* self) { co_return self->accessibilityOn; }
    static Task<AccessibilitySwitch::Result> turnOff(PaneRig* self) {
        ++self->turnOffRequests;
        self->accessibilityOn = false;
        co_return AccessibilitySwitch::Result::turnedOff;
    }
};

} // namespace orlune::settingspanetest
