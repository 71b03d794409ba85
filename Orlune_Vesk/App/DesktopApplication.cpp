#include "Orlune_Vesk/App/DesktopApplication.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Sleep.hpp"
#include "OrluneFeatures/Reshape/ReshapeEngines.hpp"
#include "OrluneFeatures/Session/RecordingFailureMapper.hpp"
#include "OrluneSpeech/Audio/PulseAudioEngine.hpp"
#include "OrluneSpeech/Permissions/DictationPermissions.hpp"
#include "OrluneUI/Content/Reshape/OpenReshapeSettingsAction.hpp"
#include "OrluneUI/Kit/AppearanceMonitor.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/MotionPreference.hpp"
#include "OrluneUI/Kit/ShareHandoff.hpp"
#include "Orlune_Vesk/App/RecordingRecovery.hpp"
#include "Orlune_Vesk/App/RunningTakeEnding.hpp"
#include "Orlune_Vesk/App/ShellAudioImport.hpp"
#include "Orlune_Vesk/App/TrayStatusLine.hpp"
#include "Orlune_Vesk/Delivery/AccessibilitySwitch.hpp"
#include "Orlune_Vesk/Delivery/X11Desktop.hpp"
#include "Orlune_Vesk/Dictation/QuickDictationHotKeys.hpp"
#include "Orlune_Vesk/HUD/HUDEscapeGrab.hpp"
#include "Orlune_Vesk/HUD/HotKeyHUDHost.hpp"
#include "Orlune_Vesk/HUD/X11Compositing.hpp"
#include "Orlune_Vesk/HotKey/UnavailableHotKeyMonitor.hpp"
#include "Orlune_Vesk/HotKey/X11HotKeyMonitor.hpp"
#include "Orlune_Vesk/MainWindow/MainWindowView.hpp"
#include "Orlune_Vesk/Tray/MenuBarPanel.hpp"
#include "Orlune_Vesk/Tray/TrayDictation.hpp"
#include "Orlune_Vesk/Tray/TrayPanelWindow.hpp"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <set>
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

// Start-up work is skipped once the model is gone.
Task<bool> stillNeeded(std::weak_ptr<DesktopAppModel> model) {
    co_return !model.expired();
}

// The recovered dictations join the history one row each.
Task<void> listRecovered(std::weak_ptr<OrluneWorkspace> workspace, std::vector<Dictation> found) {
    for (const Dictation& recovered : found) {
        const std::shared_ptr<OrluneWorkspace> owner = workspace.lock();
        if (!owner) {
            co_return;
        }
        Task<void> inserting = owner->history()->insertSaved(recovered.id);
        co_await std::move(inserting);
    }
}

// Once the start-up work is done: the recordings nobody could find come back into the library.
Task<void> recoverRecordings(std::weak_ptr<OrluneWorkspace> workspace, Handle<void> loading,
                             Executor& workers, Date startedAt) {
    try {
        co_await loading;
    } catch (...) {
        co_return;
    }
    std::shared_ptr<OrluneWorkspace> owner = workspace.lock();
    if (!owner) {
        co_return;
    }
    const std::vector<std::string> held = owner->heldRecordings()->held();
    Task<RecordingRecovery::Outcome> looking = RecordingRecovery::run({
        .store = owner->store(),
        .audio = owner->audioStore(),
        .transcripts = owner->takeTranscripts(),
        .deleted = std::set<std::string>(held.begin(), held.end()),
        .workers = &workers,
        .startedAt = startedAt,
    });
    owner.reset();
    const RecordingRecovery::Outcome outcome = co_await std::move(looking);
    if (outcome.recovered.empty()) {
        co_return;
    }
    say("orlune-vesk: " + std::to_string(outcome.recovered.size()) +
        " recording(s) no dictation referred to are back in the library as \"" +
        RecordingRecovery::kTitle + "\".");
    co_await listRecovered(workspace, outcome.recovered);
}

} // namespace

DesktopApplication::DesktopApplication()
    : workers_(std::make_unique<ThreadPool>(2))
    , startedAt_(Date::now()) {}

DesktopApplication::~DesktopApplication() {
    // An orderly end has finished its take already.
    exitRescue_.reset();
    ShareHandoff::sweep(ShareHandoff::defaultFolder(), ShareHandoff::kQuitAge);
    observations_.clear();
    // The panel and the window observe the controller and the monitor: they go first.
    delete panel_;
    panel_ = nullptr;
    delete window_;
    window_ = nullptr;
    hotKeyController_.reset();
    dictation_.reset();
    model_.reset();
}

void DesktopApplication::loadWorkspace() {
    // Runs once per workspace; later calls return at once.
    const std::weak_ptr<DesktopAppModel> weak = model_;
    OrluneWorkspace::LoadHooks hooks;
    hooks.isStillNeeded = [weak] { return stillNeeded(weak); };
    Handle<void> loading = spawn(Executor::main(), model_->workspace()->load(std::move(hooks)));
    // A library that keeps nothing this session gets no recovered rows: they would vanish.
    if (!model_->workspace()->persistenceDegraded()) {
        recovery_ =
            spawn(Executor::main(), recoverRecordings(model_->workspace(), std::move(loading),
                                                      *workers_, startedAt_));
    }
}

void DesktopApplication::start() {
    // Copies an earlier run handed to the default application are no one's now.
    ShareHandoff::sweep(ShareHandoff::defaultFolder(), {});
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

    // 2. The root model: the workspace over the library, settings and audio, and the
    // coordinator that leases the sessions of all takes.
    model_ = std::make_shared<DesktopAppModel>(WorkspaceFactory::Options{
        .main = &Executor::main(),
        .workers = workers_.get(),
    });
    const std::shared_ptr<OrluneWorkspace>& workspace = model_->workspace();
    const std::shared_ptr<SettingsViewModel>& settings = workspace->settingsModel();

    // 3. The quick-dictation controller; a saved take is filed and titled.
    const std::shared_ptr<DesktopAccess> desktop = DesktopAccess::system();
    dictation_ = std::make_shared<QuickDictationController>(QuickDictationController::Inputs{
        .coordinator = model_->recording(),
        .driver = std::make_shared<DictationSessionDriver>(Executor::main()),
        .settings = settings,
        // The panel's takes go to what had the focus before the panel took it.
        .targets = targets_ =
            std::make_shared<TrayPanelTargets>(std::make_shared<DesktopPasteboard>(desktop)),
        // A saved take's row comes with its finalizing (onDictationSaved), one row.
        .reloadHistory = {},
        .permissions = {},
        .mainExecutor = nullptr,
        .keptUploads = model_->keptUploadActions(),
        .refusedMicrophone = []() -> std::optional<RecordingFailurePresentation> {
            const std::optional<std::string> reason = PulseAudioEngine::unavailableReason();
            if (!reason) {
                return std::nullopt;
            }
            return RecordingFailureMapper::microphoneMissing(
                *reason == PulseAudioEngine::kNoMicrophone ? std::nullopt : reason);
        },
    });
    const std::weak_ptr<DesktopAppModel> weakModel = model_;
    dictation_->setOnDictationSaved([this, weakModel](const Dictation& saved) {
        if (const auto model = weakModel.lock()) {
            if (model->workspace()->persistenceDegraded() && !saidTakeNotKept_) {
                // The first take of a session that keeps nothing says so where it ends.
                saidTakeNotKept_ = true;
                say(std::string("orlune-vesk: this dictation will not be kept: ") +
                    OrluneWorkspace::kDegradedLogMessage + ".");
            }
            // Kept, so that a quit waits for the take's folder and title too.
            std::erase_if(finalizing_, [](const Handle<void>& h) { return h.done(); });
            finalizing_.push_back(spawn(Executor::main(), model->finalizeDictationNow(saved)));
        }
    });

    // A display that goes away ends the process from inside Qt: the take is saved then.
    exitRescue_ = std::make_unique<ExitRescue>([this] { rescueRunningTake(); });

    // 4. The hot-key controller and one registration.
    hotkey_ = &settings->globalHotkey();
    std::unique_ptr<GlobalHotKeyMonitor> monitor;
    std::unique_ptr<GlobalHotKeyMonitor> escMonitor;
    std::unique_ptr<GlobalHotKeyMonitor> hudEscape;
    std::unique_ptr<GlobalHotKeyMonitor> hudActions;
    std::function<void()> hudEscapeBeat;
    if (const std::shared_ptr<X11KeyGrabber> grabber = X11KeyGrabber::connect()) {
        monitor = std::make_unique<X11HotKeyMonitor>(grabber);
        escMonitor = std::make_unique<X11HotKeyMonitor>(grabber);
        auto grab = std::make_unique<HUDEscapeGrab>(grabber);
        hudEscapeBeat = [beating = grab.get()] { beating->beat(); };
        hudEscape = std::move(grab);
        hudActions = std::make_unique<X11HotKeyMonitor>(grabber);
        // Delivery waits for the shortcut's release: until then the target has no focus.
        desktop->setHeldKeys(grabber);
    } else {
        monitor = std::make_unique<UnavailableHotKeyMonitor>();
        escMonitor = std::make_unique<UnavailableHotKeyMonitor>();
        hudEscape = std::make_unique<UnavailableHotKeyMonitor>();
        hudActions = std::make_unique<UnavailableHotKeyMonitor>();
    }
    hotKeyController_ = std::make_shared<RecordingHotKeyController>(
        std::make_shared<QuickDictationHotKeys>(dictation_),
        std::shared_ptr<GlobalHotkeySettings>(settings, hotkey_), std::move(monitor),
        std::move(escMonitor));
    hotKeyController_->wire();
    hotKeyController_->applyRegistration();
    makeHUD(std::move(hudEscape), std::move(hudActions), std::move(hudEscapeBeat));

    // 5. and 6. The permission monitor, handed to the delegate.
    permissions_ = std::make_shared<DictationPermissionMonitor>(
        // Asked anew each time, so a change of engine needs no restart.
        [weakModel] {
            const auto model = weakModel.lock();
            return model &&
                           model->settings().speechEngine() == SpeechEngineKind::appleSpeechAnalyzer
                       ? DictationPermissionRequirement::microphoneAndSpeech
                       : DictationPermissionRequirement::microphone;
        },
        [](DictationPermissionRequirement r) { return DictationPermissions::current(r); },
        [](DictationPermissionRequirement r) { return DictationPermissions::request(r); });
    delegate_->setPermissions(permissions_);
    delegate_->install();

    // The tray.
    tray_ = std::make_unique<TrayMenu>(TrayMenu::Actions{
        .toggleDictation = [this] { TrayDictation::toggle(*dictation_); },
        .cancelDictation = [this] { TrayDictation::cancel(*dictation_); },
        .sendKeptUploadAgain = [this] { dictation_->sendKeptUploadAgain(); },
        .discardKeptUpload = [this] { dictation_->discardKeptUpload(); },
        .openWindow = [this] { openWindow(); },
        .openSettings = [this] { openSettings(); },
        .importAudio = [this] { ShellAudioImport::importAudioFromShell(model_); },
        .cancelImport = [this] { model_->cancelImport(); },
        .quit = [this] { quit(); },
        .activated = [this](const QRect& icon) { activateTray(icon); },
    });
    observations_.push_back(
        model_->observe(DesktopAppModel::Property::audioImportStatus, [this] { updateTray(); }));
    // The import command follows the lease: it is enabled again once the take lets go.
    observations_.push_back(model_->recording()->observe(RecordingCoordinator::Property::leased,
                                                         [this] { updateTray(); }));
    observations_.push_back(
        settings->observe(SettingsViewModel::Property::speechEngine, [this] { updateTray(); }));
    for (const auto property : {QuickDictationController::Property::driverRunning,
                                QuickDictationController::Property::sessionState,
                                QuickDictationController::Property::automaticInsertionOutcome,
                                QuickDictationController::Property::keptUpload}) {
        observations_.push_back(dictation_->observe(property, [this] { updateTray(); }));
    }
    observations_.push_back(
        hotkey_->observe(GlobalHotkeySettings::Property::registration, [this] { updateTray(); }));
    observations_.push_back(workspace->unsavedTakes()->observe(UnsavedTakes::Property::notice,
                                                               [this] { updateTray(); }));
    updateTray();
    const bool shown = tray_->show();
    trayShown_ = shown;

    delegate_->applicationDidFinishLaunching();
    // 7. The start-up work: engines, inputs, then the library.
    loadWorkspace();
    // The main window opens at launch, without taking the focus from what the user works in;
    // closing it leaves the application in the tray (or quits it where there is none).
    makeWindow();
    window_->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window_->show();
    window_->setAttribute(Qt::WA_ShowWithoutActivating, false);
    const std::shared_ptr<const SystemSpeechRuntime> speech = model_->systemSpeechRuntime();
    if (const auto reason = speech ? speech->unavailableReason() : std::nullopt) {
        say("orlune-vesk: dictation cannot run: " + *reason);
    }
    if (workspace->persistenceDegraded()) {
        // Until the window's panes show it, the start says it.
        say(std::string("orlune-vesk: ") + OrluneWorkspace::kDegradedLogMessage + ".");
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

void DesktopApplication::quit() {
    if (quitting_) {
        return;
    }
    quitting_ = true;
    spawn(Executor::main(), quitAfterTheTake(this));
}

Task<void> DesktopApplication::quitAfterTheTake(QPointer<DesktopApplication> self) {
    if (self && self->dictation_) {
        Task<void> ending = RunningTakeEnding::finishAndAwait(self->dictation_, Executor::main());
        co_await std::move(ending);
    }
    if (self && self->recovery_) {
        // Whatever it has not done yet is done at the next start.
        Handle<void> recovery = *self->recovery_;
        recovery.cancel();
        try {
            co_await recovery;
        } catch (...) {
        }
    }
    while (self && !self->finalizing_.empty()) {
        Handle<void> filing = self->finalizing_.back();
        self->finalizing_.pop_back();
        try {
            co_await filing;
        } catch (...) {
            // Its own failure is logged where it happened; the quit goes on.
        }
    }
    QApplication::quit();
}

void DesktopApplication::activateTray(const QRect& iconGeometry) {
    if (panel_ == nullptr) {
        makePanel();
    }
    if (panel_->isVisible()) {
        panel_->close();
        return;
    }
    if (panelOpening_) {
        return;
    }
    panelOpening_ = true;
    spawn(Executor::main(), openPanel(this, iconGeometry));
}

Task<void> DesktopApplication::openPanel(QPointer<DesktopApplication> self, QRect iconGeometry) {
    if (!self) {
        co_return;
    }
    // What has the focus is read before the panel takes it.
    Task<void> capturing = self->targets_->panelOpening();
    co_await std::move(capturing);
    if (self) {
        self->panelOpening_ = false;
        self->panel_->openAt(iconGeometry);
    }
}

void DesktopApplication::makePanel() {
    const std::weak_ptr<DesktopAppModel> weakModel = model_;
    MenuBarPanel::Options options{
        .permissions = permissions_,
        .usesLiveEngine =
            [weakModel] {
                const auto model = weakModel.lock();
                return model && model->hasSupportedEngine();
            },
        .activeMicName = [weakModel]() -> std::optional<std::string> {
            const auto model = weakModel.lock();
            return model ? model->settings().activeMicName() : std::nullopt;
        },
        .onOpenWindow = [this] { openWindow(); },
        .onQuit = [this] { quit(); },
        // The desktop's accessibility switch, asked over the panel so that it stays open.
        .requestAccessibility =
            [this] {
                if (panel_ != nullptr) {
                    spawn(Executor::main(), AccessibilitySwitch::requestAccessibility(panel_));
                }
            },
        .privacySettings = PrivacySettings::desktop(),
        .makeTransformer = [workspace = std::weak_ptr<OrluneWorkspace>(
                                model_->workspace())]() -> std::shared_ptr<Transforming> {
            const auto owner = workspace.lock();
            return owner ? makeTransformRunner(owner) : nullptr;
        },
        .screenHeights = {},
    };
    auto* content = new MenuBarPanel(dictation_, std::move(options));
    panel_ = new TrayPanelWindow(content, TrayPanelWindow::Hooks{
                                              .closed = [this] { targets_->panelClosed(); },
                                          });
    // The reshape's "Open Settings" (a reshape that needs setup) leads to the settings pane.
    OpenReshapeSettingsAction::install(panel_, OpenReshapeSettingsAction{[this] {
                                           if (panel_ != nullptr) {
                                               panel_->close();
                                           }
                                           openSettings();
                                       }});
}

void DesktopApplication::makeWindow() {
    if (window_ == nullptr) {
        window_ = new MainWindowView(MainWindowView::Inputs{
            .model = model_,
            .controller = dictation_,
            .permissions = permissions_,
            .privacySettings = PrivacySettings::desktop(),
            .executor = nullptr,
            // The application outlives its window; the controller may be absent without a
            // display's key grabber.
            .pauseShortcut =
                [this] {
                    if (hotKeyController_) {
                        hotKeyController_->releaseForRecording();
                    }
                },
            .resumeShortcut =
                [this] {
                    if (hotKeyController_) {
                        hotKeyController_->applyRegistration();
                    }
                },
            .closed = [this] { windowClosed(); },
            .importAudio = [this] { ShellAudioImport::importAudioFromShell(model_); },
            .canImport = [this] { return model_->canImportAudio(); },
            .quit = [this] { quit(); },
        });
    }
}

void DesktopApplication::windowClosed() {
    if (quitting_) {
        return;
    }
    if (!trayShown_) {
        // Nothing but a new start would bring the window back: closing it ends the application,
        // which the applications menu starts again.
        say("orlune-vesk: the window was closed and the desktop has no tray; quitting.");
        quit();
        return;
    }
    if (saidStillRunning_) {
        return;
    }
    saidStillRunning_ = true;
    const std::string how =
        hotkey_->registration().kind() == HotkeyRegistrationStatus::Kind::registered
            ? hotkey_->shortcut().displayText() + " starts a dictation; "
            : std::string();
    const std::string text = "Dictation keeps running in the tray: " + how +
                             "the tray icon opens Orlune again, and its menu quits it.";
    tray_->showMessage(QStringLiteral("Orlune is still running"), QString::fromStdString(text));
    say("orlune-vesk: the window was closed; " + text);
}

void DesktopApplication::openWindow() {
    makeWindow();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void DesktopApplication::openSettings() {
    openWindow();
    spawn(Executor::main(), postOpenSettings(model_));
}

Task<void> DesktopApplication::postOpenSettings(std::weak_ptr<DesktopAppModel> model) {
    try {
        co_await sleepFor(std::chrono::milliseconds(300));
    } catch (const Cancelled&) {
        // Posted all the same.
    }
    if (const auto owner = model.lock()) {
        owner->postOpenSettingsPane();
    }
}

void DesktopApplication::makeHUD(std::unique_ptr<GlobalHotKeyMonitor> escape,
                                 std::unique_ptr<GlobalHotKeyMonitor> actions,
                                 std::function<void()> escapeBeat) {
    const std::shared_ptr<X11Desktop> x11 = X11Desktop::open();
    HUDWindow::Hooks window;
    if (x11) {
        window.frontWindow = [x11] { return x11->frontWindow(); };
        window.activate = [x11](HUDWindow::NativeWindow w) { x11->activate(w); };
        window.isComposited = [] { return x11CompositorRuns(); };
    }
    hud_ = std::make_shared<HotKeyHUDHost>(HotKeyHUDHost::Options{
        .controller = dictation_,
        .settings = std::shared_ptr<SettingsViewModel>(model_->workspace(), &model_->settings()),
        .escape = std::move(escape),
        .actionsKey = std::move(actions),
        .hoverChecked = std::move(escapeBeat),
        .makeTransformer = [workspace = std::weak_ptr<OrluneWorkspace>(
                                model_->workspace())]() -> std::shared_ptr<Transforming> {
            const auto owner = workspace.lock();
            return owner ? makeTransformRunner(owner) : nullptr;
        },
        .requestAccessibility =
            [this] {
                if (hud_ && hud_->window()) {
                    spawn(Executor::main(),
                          AccessibilitySwitch::requestAccessibility(hud_->window()));
                }
            },
        .window = std::move(window),
        .now = {},
    });
    hud_->install();
    hotKeyController_->setHUD(hud_);
}

void DesktopApplication::perform(DictationCommand command) {
    // No new take while the running one is finished for a quit.
    if (hotKeyController_ && !quitting_) {
        hotKeyController_->perform(command);
    }
}

void DesktopApplication::rescueRunningTake() {
    if (!dictation_ || !model_) {
        return;
    }
    const std::shared_ptr<OrluneWorkspace>& workspace = model_->workspace();
    const bool saved = RunningTakeEnding::saveWithoutTheLoop(
        dictation_->session(), {.store = workspace->store(),
                                .transcripts = workspace->takeTranscripts(),
                                .locale = workspace->settings().transcriptionLocale()});
    if (saved) {
        say("orlune-vesk: the display went away mid-take; the take was saved with the words "
            "heard so far.");
    }
}

void DesktopApplication::updateTray() {
    if (!tray_) {
        return;
    }
    const bool running = dictation_->driver().isRunning();
    tray_->setRunning(running);
    // No import while one runs, while a take holds the session, or without an engine for it.
    tray_->setImportEnabled(model_->canImportAudio());
    tray_->setImportCancellable(model_->canCancelImport());
    tray_->setKeptUpload(dictation_->keptUpload().has_value(),
                         dictation_->canSendKeptUploadAgain());
    TrayStatusLine::Facts facts;
    facts.takeShown = running || dictation_->session() != nullptr;
    facts.title = dictation_->statusTitle();
    facts.failure = dictation_->failurePresentation();
    if (facts.failure && facts.failure->showsOpenSettings &&
        dictation_->permissionStatus() == DictationPermission::microphoneDenied) {
        facts.microphoneRefused = true;
        const std::optional<std::string> reason = PulseAudioEngine::unavailableReason();
        if (reason && *reason != PulseAudioEngine::kNoMicrophone) {
            facts.soundServerReason = reason;
        }
    }
    const HotkeyRegistrationStatus& status = hotkey_->registration();
    if (status.kind() == HotkeyRegistrationStatus::Kind::failed) {
        facts.shortcut = TrayStatusLine::Facts::Shortcut::failed;
        facts.shortcutText = status.message();
    } else if (status.kind() == HotkeyRegistrationStatus::Kind::registered) {
        facts.shortcut = TrayStatusLine::Facts::Shortcut::registered;
        facts.shortcutText = hotkey_->shortcut().displayText();
    }
    facts.persistenceDegraded = model_->workspace()->persistenceDegraded();
    if (const auto& unsaved = model_->workspace()->unsavedTakes()->notice()) {
        facts.unsaved = unsaved->text();
    }
    tray_->setStatus(QString::fromStdString(TrayStatusLine::compose(facts)));
    tray_->setWarning(TrayStatusLine::warns(facts));
}

} // namespace orlune
