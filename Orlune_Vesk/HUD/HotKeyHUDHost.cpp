#include "Orlune_Vesk/HUD/HotKeyHUDHost.hpp"

#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "OrluneFeatures/Reshape/Transforming.hpp"
#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "Orlune_Vesk/HUD/HUDPill.hpp"
#include "Orlune_Vesk/HUD/LiveHotKeyHUD.hpp"
#include "Orlune_Vesk/HotKey/X11KeyTable.hpp"

#include <stdexcept>

namespace orlune {

namespace {

// Without a runner every reshape says it needs setup.
class NoTransformer final : public Transforming {
public:
    TransformAvailability availability(const TextTransform&) const override {
        return TransformAvailability::needsTextEngine("Reshaping is not set up.");
    }
    Task<TransformResult> transform(TextTransform, std::string) override { return refuse(); }

private:
    static Task<TransformResult> refuse() {
        throw std::logic_error("No reshape runner");
        co_return TransformResult::text({});
    }
};

} // namespace

HotKeyHUDHost::HotKeyHUDHost(Options options, Executor& main)
    : options_(std::move(options))
    , main_(main) {
    if (!options_.controller || !options_.settings || !options_.escape) {
        throw std::invalid_argument("The hot-key HUD needs its controller, settings and Escape");
    }
    if (!options_.now) {
        options_.now = [] { return Date::now(); };
    }
}

HotKeyHUDHost::~HotKeyHUDHost() {
    for (Subscription& s : observations_) {
        s.cancel();
    }
    options_.escape->unregister();
    if (options_.actionsKey) {
        options_.actionsKey->unregister();
    }
    if (panel_) {
        panel_->interaction()->reshape().reset();
    }
}

std::shared_ptr<HotKeyHUDInteraction> HotKeyHUDHost::makeInteraction() const {
    std::shared_ptr<Transforming> runner =
        options_.makeTransformer ? options_.makeTransformer() : nullptr;
    if (!runner) {
        runner = std::make_shared<NoTransformer>();
    }
    return std::make_shared<HotKeyHUDInteraction>(std::make_shared<TransformPreviewModel>(
        std::move(runner), TransformPreviewModel::noKeepAlive(), main_));
}

void HotKeyHUDHost::install() {
    window_ = std::make_unique<HUDWindow>(options_.window);
    const std::weak_ptr<HotKeyHUDHost> weak = weak_from_this();
    HUDWindow* window = window_.get();
    GlobalHotKeyMonitor* escape = options_.escape.get();
    HotKeyHUDPanelController::Dependencies deps;
    deps.hooks = HUDPanelHooks{
        .orderFront = [window] { window->orderFront(); },
        .orderOut = [window] { window->orderOut(); },
        .isShown = [window] { return window->isShown(); },
        .setAcceptsKeyboard = [window](bool accepts) { window->setAcceptsKeyboard(accepts); },
        .pointer = [window,
                    beat = options_.hoverChecked]() -> std::optional<std::pair<double, double>> {
            if (beat) {
                beat();
            }
            return window->pointer();
        },
        .grabEscape = [escape] { escape->registerKey(X11KeyTable::kEscapeKeyCode, {}); },
        .releaseEscape = [escape] { escape->unregister(); },
        .grabActionsKey = {},
        .releaseActionsKey = {},
        .focusActions =
            [window] {
                if (LiveHotKeyHUD* view = window->view()) {
                    view->focusFirstAction();
                }
            },
        .installRun =
            [weak](const std::shared_ptr<HotKeyHUDInteraction>& interaction) {
                const auto self = weak.lock();
                if (!self) {
                    return;
                }
                const std::weak_ptr<HotKeyHUDPanelController> panel = self->panel_;
                auto* view = new LiveHotKeyHUD({
                    .content =
                        [panel] {
                            const auto p = panel.lock();
                            return p ? p->content() : HotKeyHUDContent{};
                        },
                    .interaction = interaction,
                    .actions = self->panel_->makeActions(),
                    .now = self->options_.now,
                });
                if (self->options_.actionsKey) {
                    view->pill()->setActionsKeyHint(
                        QStringLiteral("Shift+F10 reaches its reshape actions"));
                }
                self->window_->setView(view);
            },
    };
    const auto controller = options_.controller;
    const auto settings = options_.settings;
    deps.content = [controller, settings] {
        return HotKeyHUDContent::make(*controller, *settings);
    };
    deps.makeInteraction = [weak] {
        const auto self = weak.lock();
        return self
                   ? self->makeInteraction()
                   : std::make_shared<HotKeyHUDInteraction>(std::make_shared<TransformPreviewModel>(
                         std::make_shared<NoTransformer>(), TransformPreviewModel::noKeepAlive()));
    };
    deps.finishTake = [controller] { controller->driver().finish(); };
    deps.pasteText = [controller](std::string text) { controller->paste(std::move(text)); };
    deps.openAccessibility = options_.requestAccessibility;
    deps.sendKeptUploadAgain = [controller] { controller->sendKeptUploadAgain(); };
    deps.discardKeptUpload = [controller] { controller->discardKeptUpload(); };
    deps.now = options_.now;
    if (GlobalHotKeyMonitor* actions = options_.actionsKey.get()) {
        // Shift+F10, the desktop's key for an element's context menu.
        deps.hooks.grabActionsKey = [actions] {
            actions->registerKey(X11KeyTable::kF10KeyCode, {RecordingShortcut::Modifier::shift});
        };
        deps.hooks.releaseActionsKey = [actions] { actions->unregister(); };
    }
    panel_ = std::make_shared<HotKeyHUDPanelController>(std::move(deps), main_);
    escape->setOnKeyDown([weak] {
        if (const auto self = weak.lock()) {
            self->panel_->escapePressed();
        }
    });
    if (options_.actionsKey) {
        options_.actionsKey->setOnKeyDown([weak] {
            if (const auto self = weak.lock()) {
                self->panel_->actionsKeyPressed();
            }
        });
    }
    observe();
}

void HotKeyHUDHost::observe() {
    const std::weak_ptr<HotKeyHUDHost> weak = weak_from_this();
    auto refresh = [weak] {
        if (const auto self = weak.lock()) {
            self->refreshView();
        }
    };
    using CP = QuickDictationController::Property;
    for (const CP property :
         {CP::session, CP::sessionState, CP::driverRunning, CP::pasteTask, CP::insertionTarget,
          CP::automaticallyInserts, CP::lastResult, CP::automaticInsertionOutcome,
          CP::automaticInsertionTargetName, CP::needsAccessibilityForPaste}) {
        observations_.push_back(options_.controller->observe(property, refresh));
    }
    // The offer of a kept recording holds the HUD; once it ends, the HUD lingers as usual.
    observations_.push_back(options_.controller->observe(CP::keptUpload, [weak] {
        if (const auto self = weak.lock()) {
            self->refreshView();
            if (self->panel_) {
                self->panel_->updateLinger();
            }
        }
    }));
    using SP = SettingsViewModel::Property;
    for (const SP property : {SP::audioInputDevices, SP::selectedAudioInputID, SP::speechEngine,
                              SP::localEngineAvailability, SP::rewriteModelStatus}) {
        observations_.push_back(options_.settings->observe(property, refresh));
    }
    using HP = GlobalHotkeySettings::Property;
    for (const HP property : {HP::triggerMode, HP::shortcut}) {
        observations_.push_back(options_.settings->globalHotkey().observe(property, refresh));
    }
}

void HotKeyHUDHost::refreshView() {
    // Hidden, the HUD does nothing; the next run reads everything afresh.
    if (window_ && window_->isShown() && window_->view()) {
        window_->view()->refresh();
    }
}

void HotKeyHUDHost::takeStarted() {
    panel_->reset();
}

void HotKeyHUDHost::takeCancelled() {
    panel_->hide();
}

void HotKeyHUDHost::deliveryFinished() {
    panel_->finishRun(panel_->content().stage.isFailure());
    refreshView();
}

} // namespace orlune
