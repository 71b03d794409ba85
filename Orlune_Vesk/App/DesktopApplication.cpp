#include "Orlune_Vesk/App/DesktopApplication.hpp"

#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Net/NetworkMonitorCost.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Settings/InMemorySettingsStore.hpp"
#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "OrluneFeatures/OnlineSettings/ImageGenerationSettings.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"
#include "OrluneSpeech/Permissions/DictationPermissions.hpp"
#include "OrluneUI/Kit/AppearanceMonitor.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/MotionPreference.hpp"
#include "Orlune_Vesk/Audio/PulseAudioInputEnumerator.hpp"
#include "Orlune_Vesk/Dictation/QuickDictationHotKeys.hpp"
#include "Orlune_Vesk/HotKey/UnavailableHotKeyMonitor.hpp"
#include "Orlune_Vesk/HotKey/X11HotKeyMonitor.hpp"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orlune {

namespace {

void say(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool isWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (type != nullptr && std::string_view(type) == "wayland") ||
           std::getenv("WAYLAND_DISPLAY") != nullptr;
}

} // namespace

DesktopApplication::DesktopApplication()
    : workers_(std::make_unique<ThreadPool>(2)) {}

DesktopApplication::~DesktopApplication() {
    observations_.clear();
    hotKeyController_.reset();
    dictation_.reset();
    recording_.reset();
}

void DesktopApplication::bootstrapStore() {
    try {
        store_ = SqliteDictationStore::makePersistent(false, *workers_);
    } catch (const std::exception& error) {
        OrluneLog::category("persistence")
            .error(std::string("Persistent store init failed, using in-memory: ") + error.what());
        store_ = SqliteDictationStore::makeInMemory(*workers_);
        persistenceDegraded_ = true;
    }
}

void DesktopApplication::start() {
    // 1. The delegate, so the launch is seen.
    delegate_ = new ApplicationDelegate(this);

    // The kit follows the desktop's appearance and animation settings.
    appearance_ = new AppearanceMonitor(QDBusConnection::sessionBus(), this);
    motion_ = new MotionPreference(this);
    const auto syncKit = [this] {
        KitEnvironment::setSystem(
            KitEnvironment::System{appearance_->appearance(), motion_->reduceMotion()});
    };
    syncKit();
    connect(appearance_, &AppearanceMonitor::appearanceChanged, this, syncKit);
    connect(motion_, &MotionPreference::reduceMotionChanged, this, syncKit);

    // 2. The root: settings, library, audio, sessions, and the coordinator that leases them.
    try {
        settingsStore_ =
            std::make_shared<JsonFileSettingsStore>(JsonFileSettingsStore::defaultPath());
    } catch (const std::exception& error) {
        OrluneLog::category("persistence")
            .error(std::string("settings unreadable, using defaults: ") + error.what());
        settingsStore_ = std::make_shared<InMemorySettingsStore>();
    }
    // The three online settings share one credential store; each has its own transport.
    const auto credentials = std::make_shared<SecretServiceCredentialStore>();
    settings_ = std::make_shared<SettingsViewModel>(SettingsViewModel::Inputs{
        .settings = settingsStore_,
        .onlineCleanup = std::make_shared<OnlineCleanupSettings>(
            settingsStore_, credentials, std::make_shared<PrivateHTTPTransport>(), *workers_),
        .onlineTranscription = std::make_shared<OnlineTranscriptionSettings>(
            settingsStore_, credentials, std::make_shared<PrivateHTTPTransport>(), *workers_),
        .images = std::make_shared<ImageGenerationSettings>(
            settingsStore_, credentials, std::make_shared<PrivateHTTPTransport>(), *workers_),
        .audioInputEnumerator = std::make_shared<PulseAudioInputEnumerator>(),
        .networkCost = std::make_shared<NetworkMonitorCost>(),
    });
    bootstrapStore();
    audioStore_ = std::make_shared<AudioFileStore>();
    sessions_ = std::make_unique<SystemSessionFactory>(SystemSessionFactory::Parts{
        .settings = settingsStore_,
        .store = store_,
        .audioStore = audioStore_,
        .workers = workers_.get(),
        .main = &Executor::main(),
        .isImportRunning = [this] { return import_ && import_->isImporting(); },
    });
    sessions_->refreshVocabulary();
    import_ = std::make_shared<ShellAudioImport>(Executor::main(), store_, sessions_.get());
    engineAvailable_ = !sessions_->unavailableReason();
    SystemSessionFactory* sessions = sessions_.get();
    recording_ =
        std::make_shared<RecordingCoordinator>([sessions] { return sessions->makeSession(); });

    // 3. The quick-dictation controller.
    dictation_ = std::make_shared<QuickDictationController>(QuickDictationController::Inputs{
        .coordinator = recording_,
        .driver = std::make_shared<DictationSessionDriver>(Executor::main()),
        .settings = settings_,
        .targets = std::make_shared<DesktopPasteboard>(DesktopAccess::system()),
    });
    dictation_->setOnDictationSaved(
        [sessions](const Dictation&) { sessions->refreshVocabulary(); });

    // 4. The hot-key controller and one registration.
    hotkey_ = &settings_->globalHotkey();
    std::unique_ptr<GlobalHotKeyMonitor> monitor;
    std::unique_ptr<GlobalHotKeyMonitor> escMonitor;
    if (const std::shared_ptr<X11KeyGrabber> grabber = X11KeyGrabber::connect()) {
        monitor = std::make_unique<X11HotKeyMonitor>(grabber);
        escMonitor = std::make_unique<X11HotKeyMonitor>(grabber);
    } else {
        monitor = std::make_unique<UnavailableHotKeyMonitor>();
        escMonitor = std::make_unique<UnavailableHotKeyMonitor>();
    }
    hotKeyController_ = std::make_shared<RecordingHotKeyController>(
        std::make_shared<QuickDictationHotKeys>(dictation_),
        std::shared_ptr<GlobalHotkeySettings>(settings_, hotkey_), std::move(monitor),
        std::move(escMonitor));
    hotKeyController_->wire();
    hotKeyController_->applyRegistration();

    // 5. and 6. The permission monitor, handed to the delegate.
    permissions_ = std::make_shared<DictationPermissionMonitor>(
        [] { return DictationPermissionRequirement::microphone; },
        [](DictationPermissionRequirement r) { return DictationPermissions::current(r); },
        [](DictationPermissionRequirement r) { return DictationPermissions::request(r); });
    delegate_->setPermissions(permissions_);
    delegate_->install();

    // The tray.
    tray_ = std::make_unique<TrayMenu>(TrayMenu::Actions{
        .toggleDictation = [this] { perform(DictationCommand::toggle); },
        .cancelDictation = [this] { perform(DictationCommand::cancel); },
        .importAudio = [this] { import_->importAudioFromShell(); },
        .quit = [] { QApplication::quit(); },
    });
    observations_.push_back(
        import_->observe(ShellAudioImport::Property::status, [this] { updateTray(); }));
    for (const auto property : {QuickDictationController::Property::driverRunning,
                                QuickDictationController::Property::sessionState,
                                QuickDictationController::Property::automaticInsertionOutcome}) {
        observations_.push_back(dictation_->observe(property, [this] { updateTray(); }));
    }
    observations_.push_back(
        hotkey_->observe(GlobalHotkeySettings::Property::registration, [this] { updateTray(); }));
    updateTray();
    const bool shown = tray_->show();

    delegate_->applicationDidFinishLaunching();
    if (const auto reason = sessions_->unavailableReason()) {
        say("orlune-vesk: dictation cannot run: " + *reason);
    }
    if (!shown) {
        say("orlune-vesk: the desktop has no tray; running without an icon.");
    }
    if (isWaylandSession()) {
        say("orlune-vesk: on Wayland, bind \"orlune-vesk --toggle\" to a shortcut in the "
            "desktop's keyboard settings.");
    }
    const HotkeyRegistrationStatus& status = hotkey_->registration();
    if (status.kind() == HotkeyRegistrationStatus::Kind::registered) {
        say("orlune-vesk: ready; " + hotkey_->shortcut().displayText() +
            " starts and finishes a dictation.");
    } else {
        say("orlune-vesk: ready; the shortcut is not active: " + status.message());
    }
}

void DesktopApplication::perform(DictationCommand command) {
    if (hotKeyController_) {
        hotKeyController_->perform(command);
    }
}

void DesktopApplication::updateTray() {
    if (!tray_) {
        return;
    }
    const bool running = dictation_->driver().isRunning();
    tray_->setRunning(running);
    // No import while one runs, while a take holds the session, or without the engine.
    tray_->setImportEnabled(!import_->isImporting() && !recording_->hasLeasedSession() &&
                            engineAvailable_);
    if (running || dictation_->session()) {
        tray_->setStatus(QString::fromStdString(dictation_->statusTitle()));
        return;
    }
    const HotkeyRegistrationStatus& status = hotkey_->registration();
    if (status.kind() == HotkeyRegistrationStatus::Kind::failed) {
        tray_->setStatus(QString::fromStdString(status.message()));
    } else if (status.kind() == HotkeyRegistrationStatus::Kind::registered) {
        tray_->setStatus(QString::fromStdString(hotkey_->shortcut().displayText()) +
                         QStringLiteral(" to dictate"));
    } else {
        tray_->setStatus(QStringLiteral("Shortcut off"));
    }
}

} // namespace orlune
