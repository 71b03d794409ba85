#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Insertion/AutomaticTextInsertion.hpp"
#include "OrluneFeatures/QuickDictation/InsertionTarget.hpp"
#include "OrluneFeatures/QuickDictation/InsertionTargetCapturing.hpp"
#include "Orlune_Vesk/Delivery/DesktopAccess.hpp"
#include "Orlune_Vesk/Delivery/PasteKeys.hpp"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

// Delivery of a finished text into the application that had the keyboard focus when the
// dictation started: the clipboard always, then the focused accessible text field through
// AT-SPI (only where the accessibility bus is enabled), else a synthetic paste through XTest
// into the same X11 window, with the keys the window's class pastes with. Nothing goes anywhere
// else than the captured target: its process, its field (when it exposes one) or else its X11
// window must still be in front. Where the field can be read, an insertion or a paste counts
// only once the field holds the text. The quick dictation controller captures a target through
// it at every start. GUI thread; nothing here blocks it.
class DesktopPasteboard final : public InsertionTargetCapturing {
public:
    // Where a take's text is to go; captured at the start of the take.
    class Target final : public InsertionTarget, public std::enable_shared_from_this<Target> {
    public:
        struct Captured {
            std::optional<pid_t> application;
            std::optional<AccessibleElement> field;
            std::optional<X11Desktop::Window> window;
            // For the log.
            std::string applicationName;
            PasteKeys pasteKeys;
            // A shortcut was still held through the capture, so the application had no focus
            // to report: its field is looked up as soon as the keys are up.
            bool fieldPending = false;
            // What the PRIMARY selection held before a paste that needs it (the user's own
            // selection), given back after the paste; none when nobody held it.
            std::optional<std::string> previousPrimary;
        };

        Target(std::shared_ptr<DesktopAccess> desktop, Captured captured);

        // What is in front now: the window at once, the field once the shortcut's keys are up
        // (while they are held the application reports no focus). Ends within a few seconds
        // whatever the other application does.
        static Task<std::shared_ptr<Target>> capture(std::shared_ptr<DesktopAccess> desktop);

        const Captured& captured() const { return captured_; }

        bool isTrusted() const override;
        Task<bool> hasTarget() override;
        void copyToPasteboard(const std::string& text) override;
        Task<bool> prepareTarget(TextInsertionIntent intent) override;
        Task<bool> insertDirectly(const std::string& text) override;
        Task<PasteResult> sendPaste(const std::string& text) override;
        std::optional<std::string> applicationName() const override;
        bool acceptsExplicitPaste() const override;

        // The captured field (or, without one, the captured window) still has the focus.
        Task<bool> isFocusUnchanged();
        // isFocusUnchanged and the captured application is in front.
        Task<bool> isFrontmostTarget();

    private:
        static Task<bool> focusCheck(std::shared_ptr<Target> self, bool requireFront);
        static Task<bool> prepare(std::shared_ptr<Target> self, TextInsertionIntent intent);
        static Task<bool> insert(std::shared_ptr<Target> self, std::string text);
        static Task<PasteResult> paste(std::shared_ptr<Target> self, std::string text);
        static Task<bool> isFrontApplication(std::shared_ptr<Target> self);
        static Task<void> findPendingField(std::shared_ptr<Target> self);
        // Looks the field up once the shortcut's keys are up, while the take finishes.
        static Task<void> lookUpAtRelease(std::weak_ptr<Target> weak);
        // The text as this target takes it: a terminal gets no line break at its end.
        std::string forTarget(const std::string& text) const;
        // The clipboard (and PRIMARY where the target pastes from it) holds `text`.
        void putOnClipboard(const std::string& text);
        // The PRIMARY selection goes back to what it held before, once the terminal had time
        // to fetch the paste.
        void giveBackPrimary();
        // The field may be asked: there is one and the accessibility bus answers.
        bool fieldUsable() const;
        // Whether the field shows `text` at `offset` within `wait`.
        static Task<bool> waitUntilHeld(std::shared_ptr<Target> self, int offset, std::string text,
                                        std::chrono::milliseconds wait);

        std::shared_ptr<DesktopAccess> desktop_;
        Captured captured_;
        // The field text goes to: the captured one, or the one found at delivery.
        std::optional<AccessibleElement> field_;
        // The look-up of a pending field, started at the capture.
        std::optional<Handle<void>> pendingLookup_;
    };

    explicit DesktopPasteboard(std::shared_ptr<DesktopAccess> desktop);

    Task<std::shared_ptr<InsertionTarget>> captureFocusedTarget() override;

private:
    std::shared_ptr<DesktopAccess> desktop_;
};

} // namespace orlune
