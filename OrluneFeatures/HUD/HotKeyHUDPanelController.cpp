#include "OrluneFeatures/HUD/HotKeyHUDPanelController.hpp"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace orlune {

HotKeyHUDPanelController::HotKeyHUDPanelController(Dependencies dependencies, Executor& main)
    : deps_(std::move(dependencies))
    , main_(main) {
    if (!deps_.content || !deps_.makeInteraction) {
        throw std::invalid_argument("The HUD's panel controller needs its content and runs");
    }
    interaction_ = deps_.makeInteraction();
}

HotKeyHUDPanelController::~HotKeyHUDPanelController() {
    cancelTimer(hideTimer_);
    cancelTimer(hoverTimer_);
    cancelTimer(orderOutTimer_);
}

int HotKeyHUDPanelController::pendingTimers() const {
    return int(hideTimer_.key.has_value()) + int(hoverTimer_.key.has_value()) +
           int(orderOutTimer_.key.has_value());
}

void HotKeyHUDPanelController::cancelTimer(Timer& timer) {
    ++timer.generation;
    if (timer.key) {
        main_.cancelTimer(*timer.key);
        timer.key.reset();
    }
}

void HotKeyHUDPanelController::schedule(Timer& timer, double seconds,
                                        std::function<void(HotKeyHUDPanelController&)> job) {
    cancelTimer(timer);
    const std::weak_ptr<HotKeyHUDPanelController> weak = weak_from_this();
    const auto delay = std::chrono::duration_cast<Executor::Clock::duration>(
        std::chrono::duration<double>(seconds));
    Timer* const slot = &timer;
    const std::uint64_t generation = timer.generation;
    timer.key = main_.postAtCancellable(main_.now() + delay,
                                        [weak, slot, generation, job = std::move(job)] {
                                            const auto self = weak.lock();
                                            if (!self || slot->generation != generation) {
                                                return;
                                            }
                                            slot->key.reset();
                                            job(*self);
                                        });
}

void HotKeyHUDPanelController::reset() {
    cancelTimer(hideTimer_);
    cancelTimer(hoverTimer_);
    cancelTimer(orderOutTimer_);
    isFinished_ = false;
    linger_ = {};
    hotRect_ = {};
    keyboardHeld_ = false;
    setAcceptsKeyboard(false);
    updateEscape();
    updateActionsKey();
    if (interaction_) {
        interaction_->reshape().reset();
    }
    interaction_ = deps_.makeInteraction();
    interaction_->setStartedAt(deps_.now());
    if (deps_.hooks.installRun) {
        deps_.hooks.installRun(interaction_);
    }
    show();
}

void HotKeyHUDPanelController::show() {
    // A pending order-out belongs to a hide this show overrides.
    cancelTimer(orderOutTimer_);
    if (deps_.hooks.orderFront) {
        deps_.hooks.orderFront();
    }
    const std::weak_ptr<HotKeyHUDInteraction> run = interaction_;
    main_.post([run] {
        if (const auto interaction = run.lock()) {
            interaction->setIsVisible(true);
        }
    });
}

void HotKeyHUDPanelController::hide() {
    cancelTimer(hideTimer_);
    cancelTimer(hoverTimer_);
    isFinished_ = false;
    linger_.isHovering = false;
    interaction_->reshape().reset();
    interaction_->setIsPrompting(false);
    keyboardHeld_ = false;
    setAcceptsKeyboard(false);
    updateEscape();
    updateActionsKey();
    interaction_->setIsVisible(false);
    if (orderOutTimer_.key) {
        return;
    }
    const std::weak_ptr<HotKeyHUDInteraction> run = interaction_;
    schedule(orderOutTimer_, kOrderOutSeconds, [run](HotKeyHUDPanelController& self) {
        // A run started in the meantime keeps the panel.
        if (run.lock() == self.interaction_ && !self.interaction_->isVisible() &&
            self.deps_.hooks.orderOut) {
            self.deps_.hooks.orderOut();
        }
    });
}

void HotKeyHUDPanelController::finishRun(bool failure) {
    if (!deps_.hooks.isShown || !deps_.hooks.isShown() || !interaction_->isVisible()) {
        show();
    }
    isFinished_ = true;
    linger_.isFailure = failure;
    startHoverTracking();
    updateEscape();
    updateActionsKey();
    updateLinger();
}

void HotKeyHUDPanelController::escapePressed() {
    if (escapeGrabbed_) {
        hide();
    }
}

void HotKeyHUDPanelController::actionsKeyPressed() {
    if (!actionsKeyGrabbed_) {
        return;
    }
    keyboardHeld_ = true;
    setAcceptsKeyboard(true);
    updateEscape();
    updateLinger();
    if (deps_.hooks.focusActions) {
        deps_.hooks.focusActions();
    }
}

HotKeyHUDActions HotKeyHUDPanelController::makeActions() {
    const std::weak_ptr<HotKeyHUDPanelController> weak = weak_from_this();
    auto with = [weak](auto body) {
        return [weak, body](auto&&... args) {
            if (const auto self = weak.lock()) {
                body(*self, std::forward<decltype(args)>(args)...);
            }
        };
    };
    return HotKeyHUDActions{
        .finish = with([](HotKeyHUDPanelController& self) {
            if (self.deps_.finishTake) {
                self.deps_.finishTake();
            }
        }),
        .paste = with([](HotKeyHUDPanelController& self, std::string text) {
            if (self.deps_.pasteText) {
                self.deps_.pasteText(std::move(text));
            }
        }),
        .openAccessibility = with([](HotKeyHUDPanelController& self) {
            if (self.deps_.openAccessibility) {
                self.deps_.openAccessibility();
            }
        }),
        .promptChanged = with([](HotKeyHUDPanelController& self, bool open) {
            // A keyboard user who came by the actions key keeps the keyboard after the prompt.
            self.setAcceptsKeyboard(open || self.keyboardHeld_);
            self.updateEscape();
            self.updateLinger();
        }),
        .layoutChanged =
            with([](HotKeyHUDPanelController& self, HUDRect rect) { self.hotRect_ = rect; }),
        .activityChanged = with([](HotKeyHUDPanelController& self) { self.updateLinger(); }),
        .sendKeptUploadAgain = with([](HotKeyHUDPanelController& self) {
            if (self.deps_.sendKeptUploadAgain) {
                self.deps_.sendKeptUploadAgain();
            }
        }),
        .discardKeptUpload = with([](HotKeyHUDPanelController& self) {
            if (self.deps_.discardKeptUpload) {
                self.deps_.discardKeptUpload();
            }
        }),
    };
}

void HotKeyHUDPanelController::startHoverTracking() {
    cancelTimer(hoverTimer_);
    pollHover();
}

void HotKeyHUDPanelController::pollHover() {
    updateHover();
    schedule(hoverTimer_, kPollSeconds, [](HotKeyHUDPanelController& self) { self.pollHover(); });
}

void HotKeyHUDPanelController::updateHover() {
    bool inside = false;
    if (!hotRect_.isEmpty() && deps_.hooks.pointer) {
        if (const auto point = deps_.hooks.pointer()) {
            inside = hotRect_.grown(kHoverSlop).contains(point->first, point->second);
        }
    }
    if (inside == linger_.isHovering) {
        return;
    }
    linger_.isHovering = inside;
    if (inside) {
        linger_.hasVisited = true;
    }
    updateEscape();
    updateLinger();
}

void HotKeyHUDPanelController::updateLinger() {
    cancelTimer(hideTimer_);
    // A kept recording waits for the user's choice: the HUD that offers it stays.
    linger_.isBusy = interaction_->reshape().state().isRunning() || interaction_->isPrompting() ||
                     keyboardHeld_ || (deps_.content && deps_.content().keptUploadOffered);
    if (!isFinished_) {
        return;
    }
    const std::optional<Duration> delay = deps_.policy.delay(linger_);
    if (!delay) {
        return;
    }
    schedule(hideTimer_, delay->toSeconds(), [](HotKeyHUDPanelController& self) { self.hide(); });
}

void HotKeyHUDPanelController::updateEscape() {
    // Only a finished HUD the user is at takes Escape from the application in front.
    const bool wanted = isFinished_ && (linger_.isHovering || acceptsKeyboard_);
    if (wanted == escapeGrabbed_) {
        return;
    }
    escapeGrabbed_ = wanted;
    if (wanted) {
        if (deps_.hooks.grabEscape) {
            deps_.hooks.grabEscape();
        }
    } else if (deps_.hooks.releaseEscape) {
        deps_.hooks.releaseEscape();
    }
}

void HotKeyHUDPanelController::updateActionsKey() {
    // Only a delivered result has actions; the key is the application's otherwise.
    const bool wanted = isFinished_ && !linger_.isFailure && deps_.hooks.grabActionsKey != nullptr;
    if (wanted == actionsKeyGrabbed_) {
        return;
    }
    actionsKeyGrabbed_ = wanted;
    if (wanted) {
        deps_.hooks.grabActionsKey();
    } else if (deps_.hooks.releaseActionsKey) {
        deps_.hooks.releaseActionsKey();
    }
}

void HotKeyHUDPanelController::setAcceptsKeyboard(bool accepts) {
    if (accepts == acceptsKeyboard_) {
        return;
    }
    acceptsKeyboard_ = accepts;
    if (deps_.hooks.setAcceptsKeyboard) {
        deps_.hooks.setAcceptsKeyboard(accepts);
    }
}

} // namespace orlune
