#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Subscription.hpp"
// moc cannot parse the standard concepts under these; it needs none of them.
#ifndef Q_MOC_RUN
#include "OrluneFeatures/HUD/HotKeyHUDPanelController.hpp"
#endif

#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orlune {

class DisplayFrameClock;
class HUDAccessibilityNotice;
class HUDPill;
class HUDReshapeCard;
class HUDReshapeOrbit;
class HUDRewritePrompt;

// The HUD's root, 720 × 430 with its content at the bottom centre, 22 points above the lower
// edge: from the top the reshape slot (the reshape card while a reshape is active, else the
// rewrite prompt while prompting, else the reshape orbit once revealed), the accessibility
// notice while the take waits on the clipboard for accessibility, and the pill with its glow.
// The orbit shows 0.55 s after a result was delivered (at once under reduce motion). It reports
// its content's frame, and tells its host when a reshape starts or ends or the prompt opens or
// closes. Always the dark hero palette. While the run is not visible its content is hidden and
// nothing runs. GUI thread.
class LiveHotKeyHUD final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 430;
    static constexpr int kBottomInset = 22;
    static constexpr int kSpacing = 16;
    static constexpr double kRevealSeconds = 0.55;
    static constexpr int kGlowMargin = 20;
    // The content fades in over 0.25 s rising 18 points, and out over 0.2 s sinking (under
    // reduce motion it only fades); only where a compositor can show the window's opacity.
    static constexpr double kFadeInSeconds = 0.25;
    static constexpr double kFadeOutSeconds = 0.2;
    static constexpr double kRise = 18;

    struct Inputs {
        std::function<HotKeyHUDContent()> content;
        std::shared_ptr<HotKeyHUDInteraction> interaction;
        HotKeyHUDActions actions;
        std::function<Date()> now;
    };

    explicit LiveHotKeyHUD(Inputs inputs, QWidget* parent = nullptr);
    ~LiveHotKeyHUD() override;

    // Reads the content again (the controller or the settings changed).
    void refresh();
    // A keyboard user came for the result's actions: the orbit shows at once (no wait for its
    // reveal) and its first chip takes the focus; else the first control shown does.
    void focusFirstAction();

    const HotKeyHUDContent& content() const { return content_; }
    const std::shared_ptr<HotKeyHUDInteraction>& interaction() const { return inputs_.interaction; }
    // 3 card, 2 prompt, 1 orbit, 0 nothing.
    int reshapePhase() const;
    bool showsActions() const { return showsActions_; }

    HUDPill* pill() const { return pill_; }
    HUDAccessibilityNotice* notice() const { return notice_; }
    // Null while not shown.
    HUDReshapeOrbit* orbit() const;
    HUDRewritePrompt* prompt() const;
    HUDReshapeCard* card() const;
    // The frame of the content stack, in this view's coordinates; empty while hidden.
    QRect stackRect() const;
    // The drawn pieces' outlines (with the pill's glow when `withGlow`): the input mask.
    QRegion contentRegion(bool withGlow) const;
    bool isGlowMoving() const;
    // How far in the content is at the environment's time: 1 shown, 0 gone.
    double presence() const;
    bool isFading() const;
    // One frame of the fade at the environment's time (the frame clock runs it while fading).
    void advanceFade();
    // With a compositing manager the pieces have their shadows and the pill its glow; an
    // opaque window shows neither (its shape would cut them off). On by default.
    void setComposited(bool composited);
    bool isComposited() const { return composited_; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

    // Runs after the content's frame changed, with the new region, for the window's mask.
    void setOnContentChanged(std::function<void()> callback) {
        onContentChanged_ = std::move(callback);
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void apply();
    void applySlot();
    void relayout();
    void refreshReveal();
    void cancelReveal();
    void refreshGlowClock();
    Executor& executor() const;
    void sendPrompt(std::string instruction);
    void cancelPrompt();
    void runTransform(TextTransform transform);
    void openPrompt();

    Inputs inputs_;
    HotKeyHUDContent content_;
    bool showsActions_ = false;
    std::optional<Executor::TimerKey> revealTimer_;
    std::uint64_t revealGeneration_ = 0;
    std::optional<bool> busy_;
    QRect reported_;
    bool composited_ = true;
    std::vector<Subscription> observations_;
    std::function<void()> onContentChanged_;

    QWidget* stack_;
    QWidget* slot_;
    QPointer<HUDReshapeOrbit> orbit_;
    QPointer<HUDRewritePrompt> prompt_;
    QPointer<HUDReshapeCard> card_;
    HUDAccessibilityNotice* notice_;
    HUDPill* pill_;
    DisplayFrameClock* glowFrames_;
    DisplayFrameClock* fadeFrames_;
    // The visibility last seen and when it changed.
    bool shown_ = false;
    std::optional<Executor::TimePoint> fadeStart_;
    QRect base_;
};

} // namespace orlune
