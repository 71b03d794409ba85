#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Base/Date.hpp"
#include "OrluneFeatures/HUD/HUDLingerPolicy.hpp"
#include "OrluneFeatures/HUD/HUDLingerState.hpp"
#include "OrluneFeatures/HUD/HotKeyHUDContent.hpp"
#include "OrluneFeatures/HUD/HotKeyHUDInteraction.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

// A rectangle in the panel's own coordinates, origin at the top left.
struct HUDRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    HUDRect grown(double by) const { return {x - by, y - by, width + 2 * by, height + 2 * by}; }
    bool contains(double px, double py) const {
        return px >= x && px <= x + width && py >= y && py <= y + height;
    }
    bool operator==(const HUDRect&) const = default;
};

// What the panel controller needs of the floating window and of the desktop. Every hook is
// required unless it says otherwise.
struct HUDPanelHooks {
    // Places the panel at the bottom centre of its screen and puts it in front without taking
    // the keyboard.
    std::function<void()> orderFront;
    std::function<void()> orderOut;
    std::function<bool()> isShown;
    // Lets the panel take the keyboard (true) or gives it back to the window that had it.
    std::function<void(bool)> setAcceptsKeyboard;
    // The pointer in the panel's coordinates; none when it cannot be read.
    std::function<std::optional<std::pair<double, double>>()> pointer;
    // The HUD's Escape: grabbed while it should dismiss the HUD, released otherwise. The
    // controller's escapePressed() is what a grabbed Escape calls.
    std::function<void()> grabEscape;
    std::function<void()> releaseEscape;
    // Optional: the key that takes a keyboard user to a delivered result's actions (Shift+F10,
    // the desktop's key for a context menu), grabbed while a delivered result lingers; the
    // controller's actionsKeyPressed() is what it calls. focusActions puts the focus on the
    // first of the result's actions once the panel has the keyboard.
    std::function<void()> grabActionsKey;
    std::function<void()> releaseActionsKey;
    std::function<void()> focusActions;
    // The views of a new run; called by reset() with the run's interaction.
    std::function<void(const std::shared_ptr<HotKeyHUDInteraction>&)> installRun;
};

// What the HUD's views call on their host.
struct HotKeyHUDActions {
    std::function<void()> finish;
    std::function<void(std::string)> paste;
    std::function<void()> openAccessibility;
    std::function<void(bool)> promptChanged;
    std::function<void(HUDRect)> layoutChanged;
    std::function<void()> activityChanged;
    // "Send again" and "Discard" of the recording a failed upload kept.
    std::function<void()> sendKeptUploadAgain;
    std::function<void()> discardKeptUpload;
};

// Owns the hot-key HUD's run cycle: a fresh interaction for every shortcut take, showing and
// hiding the panel, whether the pointer is over the HUD (polled every 0.25 s, only while a
// finished HUD lingers) and when the finished HUD goes away: 6 s when the pointer never came,
// 3 s after it left, 4 s after a failure; hovering, a running reshape, an open prompt or a kept
// recording waiting for "Send again" or "Discard" hold it. The HUD's Escape is grabbed only while
// the pointer is over the HUD or the prompt has the keyboard, so the application being typed into
// keeps its Escape while the HUD lingers. Nothing runs while the HUD is hidden. Main thread; make
// it with std::make_shared.
class HotKeyHUDPanelController final
    : public std::enable_shared_from_this<HotKeyHUDPanelController> {
public:
    struct Dependencies {
        HUDPanelHooks hooks;
        // The content now (the controller's take and the settings).
        std::function<HotKeyHUDContent()> content;
        // A new interaction over a fresh reshape model.
        std::function<std::shared_ptr<HotKeyHUDInteraction>()> makeInteraction;
        // The take's finish, a paste of a reshaped text, the accessibility switch.
        std::function<void()> finishTake;
        std::function<void(std::string)> pasteText;
        std::function<void()> openAccessibility;
        std::function<void()> sendKeptUploadAgain;
        std::function<void()> discardKeptUpload;
        std::function<Date()> now = [] { return Date::now(); };
        HUDLingerPolicy policy = HUDLingerPolicy::hud();
    };

    static constexpr double kHoverSlop = 8;
    static constexpr double kPollSeconds = 0.25;
    static constexpr double kOrderOutSeconds = 0.24;

    HotKeyHUDPanelController(Dependencies dependencies, Executor& main = Executor::main());
    ~HotKeyHUDPanelController();
    HotKeyHUDPanelController(const HotKeyHUDPanelController&) = delete;
    HotKeyHUDPanelController& operator=(const HotKeyHUDPanelController&) = delete;

    // A shortcut take starts: a new run, shown.
    void reset();
    void show();
    // Escape, the linger's end, a cancelled take.
    void hide();
    // The take's delivery has ended (`failure`: the stage shown is a failure): the HUD shows
    // if it was hidden, then lingers by the rules above.
    void finishRun(bool failure);
    // The grabbed Escape.
    void escapePressed();
    // The grabbed actions key: the panel takes the keyboard, its first action the focus, and it
    // stays until Escape (which gives the keyboard back) or an action ends it.
    void actionsKeyPressed();

    // The actions handed to the run's views.
    HotKeyHUDActions makeActions();
    HotKeyHUDContent content() const { return deps_.content(); }

    // One pointer test, then the linger decision. The poll calls it.
    void updateHover();
    void updateLinger();

    const std::shared_ptr<HotKeyHUDInteraction>& interaction() const { return interaction_; }
    const HUDLingerState& linger() const { return linger_; }
    bool isFinished() const { return isFinished_; }
    const HUDRect& hotRect() const { return hotRect_; }
    bool isEscapeGrabbed() const { return escapeGrabbed_; }
    bool acceptsKeyboard() const { return acceptsKeyboard_; }
    bool isActionsKeyGrabbed() const { return actionsKeyGrabbed_; }
    // Timers of this controller pending now (linger, poll, order-out).
    int pendingTimers() const;

private:
    // One pending timer. A timer already due when it is cancelled may still run: its job runs
    // only while the generation it was made under is current.
    struct Timer {
        std::optional<Executor::TimerKey> key;
        std::uint64_t generation = 0;
    };

    void cancelTimer(Timer& timer);
    void schedule(Timer& timer, double seconds, std::function<void(HotKeyHUDPanelController&)> job);
    void startHoverTracking();
    void pollHover();
    void updateEscape();
    void updateActionsKey();
    void setAcceptsKeyboard(bool accepts);

    Dependencies deps_;
    Executor& main_;
    std::shared_ptr<HotKeyHUDInteraction> interaction_;
    HUDLingerState linger_;
    bool isFinished_ = false;
    HUDRect hotRect_;
    bool escapeGrabbed_ = false;
    bool acceptsKeyboard_ = false;
    bool actionsKeyGrabbed_ = false;
    // The actions key gave the panel the keyboard.
    bool keyboardHeld_ = false;
    Timer hideTimer_;
    Timer hoverTimer_;
    Timer orderOutTimer_;
};

} // namespace orlune
